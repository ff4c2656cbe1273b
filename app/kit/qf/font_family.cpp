/*
 * Maps each font family to its files and styles, registers those files with Qt and warms the font
 * cache. File names are built from a family prefix and a weight suffix, while styles refer to a
 * family by its display name, so a style finds a shipped font only once registerKitFonts has run.
 * The paths already registered are kept for the life of the process, which makes repeated
 * registration cheap.
 */
#include "app/kit/qf/font_family.h"

#include "app/core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRawFont>
#include <QSet>

#include <array>

namespace vellora::kit {

namespace {

// The prefix of each family's file names, as the font packages name them.
QLatin1String filePrefix(QfFontFamily family) {
  switch (family) {
    case QfFontFamily::notoSans:
      return QLatin1String("NotoSans");
    case QfFontFamily::ibmPlexSans:
      return QLatin1String("IBMPlexSans");
    case QfFontFamily::manrope:
      return QLatin1String("Manrope");
  }
  // Reached only for a value outside the enumerators; it gives the same default as
  // parseFontFamily.
  return QLatin1String("NotoSans");
}

// Joined to the prefix with "_", as in "IBMPlexSans_600SemiBold.ttf". preloadFontWeights steps
// through the same four weights, so the two must change together.
constexpr std::array<const char*, 4> kWeightFiles = {"400Regular", "500Medium", "600SemiBold",
                                                     "700Bold"};

QfTextStyle scaled(QfFontFamily family, double size, int weight) {
  return fontFamilyTextStyle(family, weight).withSize(size);
}

}  // namespace

QfFontFamily parseFontFamily(QStringView text) {
  return core::enumFromText<QfFontFamily>(text).value_or(QfFontFamily::notoSans);
}

// An absent weight stays absent in the style instead of becoming 400.
QfTextStyle fontFamilyTextStyle(QfFontFamily family, std::optional<int> weight) {
  QfTextStyle style;
  style.family = fontFamilyDisplayName(family);
  style.weight = weight;
  return style;
}

QfTextTheme fontFamilyTextTheme(QfFontFamily family) {
  return QfTextTheme{
      .displayLarge = scaled(family, 57, 400),
      .displayMedium = scaled(family, 45, 400),
      .displaySmall = scaled(family, 36, 400),
      .headlineLarge = scaled(family, 32, 400),
      .headlineMedium = scaled(family, 28, 400),
      .headlineSmall = scaled(family, 24, 400),
      .titleLarge = scaled(family, 22, 400),
      .titleMedium = scaled(family, 16, 500),
      .titleSmall = scaled(family, 14, 500),
      .bodyLarge = scaled(family, 16, 400),
      .bodyMedium = scaled(family, 14, 400),
      .bodySmall = scaled(family, 12, 400),
      .labelLarge = scaled(family, 14, 500),
      .labelMedium = scaled(family, 12, 500),
      .labelSmall = scaled(family, 11, 500),
  };
}

QString kitAssetDir() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
}

QStringList kitFontFiles(QfFontFamily family) {
  QStringList files;
  for (const char* weight : kWeightFiles) {
    files << QStringLiteral("%1_%2.ttf").arg(filePrefix(family), QLatin1String(weight));
  }
  return files;
}

KitFontRegistration registerKitFonts(const QString& fontDir) {
  // Holds only successful registrations, by absolute path. The same file name in another folder is
  // therefore a different file and is registered too.
  static QSet<QString> registered;
  const QDir dir(fontDir.isEmpty() ? kitAssetDir() + QStringLiteral("/fonts") : fontDir);
  KitFontRegistration result;
  for (QfFontFamily family : core::enumValues<QfFontFamily>()) {
    for (const QString& file : kitFontFiles(family)) {
      const QString path = QFileInfo(dir.filePath(file)).absoluteFilePath();
      if (registered.contains(path)) {
        ++result.registered;
        continue;
      }
      // Qt returns -1 on failure. The path is not remembered, so a later call tries the file
      // again, and the loop goes on so that one bad file does not hold back the rest.
      if (QFontDatabase::addApplicationFont(path) < 0) {
        core::logLine(u"app", QStringLiteral("fonte não registrada: %1").arg(file));
        result.failed << file;
        continue;
      }
      registered.insert(path);
      ++result.registered;
    }
  }
  return result;
}

void preloadFontWeights(QfFontFamily family) {
  // Runs for 400, 500, 600 and 700.
  for (int weight = 400; weight <= 700; weight += 100) {
    // Resolving a raw font loads the file and its engine into the shared font cache.
    const QRawFont raw =
        QRawFont::fromFont(fontFamilyTextStyle(family, weight).withSize(14).toFont());
    (void)raw.isValid();
  }
}

}  // namespace vellora::kit
