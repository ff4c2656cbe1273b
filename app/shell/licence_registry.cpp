#include "app/shell/licence_registry.h"

#include <QFile>

namespace vellora::shell {

LicenceRegistry& LicenceRegistry::instance() {
  static LicenceRegistry registry;
  return registry;
}

void LicenceRegistry::add(QStringList packages, std::function<QString()> readText) {
  entries_.push_back({std::move(packages), std::move(readText)});
}

std::function<QString()> assetTextReader(QString path) {
  return [path = std::move(path)] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
  };
}

void registerAppLicences(LicenceRegistry& registry, const QString& assetDir) {
  const QString fonts = assetDir + QStringLiteral("/fonts/");
  registry.add({QStringLiteral("Noto Sans")}, assetTextReader(fonts + QStringLiteral("OFL.txt")));
  registry.add({QStringLiteral("IBM Plex Sans")},
               assetTextReader(fonts + QStringLiteral("OFL-IBMPlexSans.txt")));
  registry.add({QStringLiteral("Manrope")},
               assetTextReader(fonts + QStringLiteral("OFL-Manrope.txt")));
  registry.add({QStringLiteral("libmpv"), QStringLiteral("FFmpeg")},
               assetTextReader(assetDir + QStringLiteral("/licenses/libmpv.txt")));
}

}  // namespace vellora::shell
