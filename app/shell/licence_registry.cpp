/*
 * Collects licence entries whose texts stay on disk until a reader is called, and fills the
 * registry in two passes. registerAppLicences() adds a fixed set, then registerPackageLicences()
 * walks the credits table and adds the packages that have no entry yet. The order matters: only
 * the second pass looks at what is already registered, so running it first would leave the
 * typefaces, libmpv and FFmpeg listed twice.
 */
#include "app/shell/licence_registry.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace vellora::shell {

LicenceRegistry& LicenceRegistry::instance() {
  static LicenceRegistry registry;
  return registry;
}

// Appends without looking for duplicates. Growth may move the vector's storage, so don't hold a
// reference to an entry across a call.
void LicenceRegistry::add(QStringList packages, std::function<QString()> readText) {
  entries_.push_back({std::move(packages), std::move(readText)});
}

std::function<QString()> assetTextReader(QString path) {
  // The reader owns its path and opens the file anew on each call; nothing is cached.
  return [path = std::move(path)] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
  };
}

void registerAppLicences(LicenceRegistry& registry, const QString& assetDir) {
  const QString fonts = assetDir + QStringLiteral("/fonts/");
  // The package names must match creditedPackages() letter for letter, or the second pass takes
  // them for unnamed and adds another entry.
  registry.add({QStringLiteral("Noto Sans")}, assetTextReader(fonts + QStringLiteral("OFL.txt")));
  registry.add({QStringLiteral("IBM Plex Sans")},
               assetTextReader(fonts + QStringLiteral("OFL-IBMPlexSans.txt")));
  registry.add({QStringLiteral("Manrope")},
               assetTextReader(fonts + QStringLiteral("OFL-Manrope.txt")));
  registry.add({QStringLiteral("libmpv"), QStringLiteral("FFmpeg")},
               assetTextReader(assetDir + QStringLiteral("/licenses/libmpv.txt")));
}

const std::vector<CreditedPackage>& creditedPackages() {
  // Built on the first call and kept for the process, so the returned reference stays valid.
  static const std::vector<CreditedPackage> packages = [] {
    const auto p = [](const char* name, const char* page, const char* licence) {
      return CreditedPackage{QString::fromUtf8(name), QUrl(QString::fromUtf8(page)),
                             QString::fromUtf8(licence)};
    };
    return std::vector<CreditedPackage>{
        p("Qt", "https://www.qt.io", "licenses/qt.txt"),
        p("QCoro", "https://github.com/qcoro/qcoro", "licenses/qcoro.txt"),
        p("SQLite", "https://sqlite.org", "licenses/sqlite.txt"),
        p("FFmpeg", "https://ffmpeg.org", "licenses/libmpv.txt"),
        p("libmpv", "https://mpv.io", "licenses/libmpv.txt"),
        p("Exiv2", "https://exiv2.org", "licenses/exiv2.txt"),
        p("libjpeg-turbo", "https://libjpeg-turbo.org", "licenses/libjpeg-turbo.txt"),
        p("libheif", "https://github.com/strukturag/libheif", "licenses/libheif.txt"),
        p("LibTIFF", "https://libtiff.gitlab.io/libtiff/", "licenses/libtiff.txt"),
        p("ICU", "https://icu.unicode.org", "licenses/icu.txt"),
        p("OpenSSL", "https://www.openssl.org", "licenses/openssl.txt"),
        p("zlib", "https://zlib.net", "licenses/zlib.txt"),
        p("Noto Sans", "https://fonts.google.com/noto/specimen/Noto+Sans", "fonts/OFL.txt"),
        p("IBM Plex Sans", "https://github.com/IBM/plex", "fonts/OFL-IBMPlexSans.txt"),
        p("Manrope", "https://github.com/sharanda/manrope", "fonts/OFL-Manrope.txt"),
        p("Tabler Icons", "https://tabler.io/icons", "icons/LICENSE-tabler-icons.txt"),
        p("Simple Icons", "https://simpleicons.org", "icons/LICENSE-simple-icons.md"),
    };
  }();
  return packages;
}

void registerPackageLicences(LicenceRegistry& registry, const QString& assetDir) {
  const auto named = [&registry](const QString& name) {
    for (const LicenceRegistry::Entry& entry : registry.entries()) {
      if (entry.packages.contains(name)) return true;
    }
    return false;
  };
  // Grouped by file first, so the registry never holds two entries for one text.
  std::vector<std::pair<QString, QStringList>> byFile;
  // After registerAppLicences() five of the 17 packages are already named, which leaves twelve,
  // each with its own file. On an empty registry FFmpeg and libmpv would meet in one group through
  // licenses/libmpv.txt.
  for (const CreditedPackage& package : creditedPackages()) {
    if (named(package.name)) continue;
    // A linear search over a vector keeps the groups in credits order, where a map would sort them
    // by file.
    auto it = std::find_if(byFile.begin(), byFile.end(),
                           [&](const auto& group) { return group.first == package.licenceFile; });
    if (it == byFile.end()) {
      byFile.emplace_back(package.licenceFile, QStringList{package.name});
    } else {
      it->second << package.name;
    }
  }
  // Adding starts only after the table has been walked. A repeated call finds every name
  // registered and adds nothing.
  for (auto& [file, packages] : byFile) {
    registry.add(std::move(packages), assetTextReader(assetDir + u'/' + file));
  }
}

}  // namespace vellora::shell
