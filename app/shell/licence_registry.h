#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

namespace vellora::shell {

// The licences the about and credits screens list: each entry names its packages and reads
// its text only when the licences are listed. UI thread only.
class LicenceRegistry {
 public:
  struct Entry {
    QStringList packages;
    std::function<QString()> readText;
  };

  // The process's one registry.
  static LicenceRegistry& instance();

  void add(QStringList packages, std::function<QString()> readText);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// A reader of an asset file's text; an unreadable file reads as an empty text.
std::function<QString()> assetTextReader(QString path);

// The app's own entries, in order: the three typefaces, each with its font licence from the
// kit's font assets, then libmpv with FFmpeg.
void registerAppLicences(LicenceRegistry& registry, const QString& assetDir);

// One package the credits name: its project page and the licence text the build ships for it,
// as a path under the asset folder.
struct CreditedPackage {
  QString name;
  QUrl page;
  QString licenceFile;
};

// The packages Vellora is built with, in the order the credits list them.
const std::vector<CreditedPackage>& creditedPackages();

// After registerAppLicences: one entry for every credited package no entry names yet; packages
// that share a licence file share an entry.
void registerPackageLicences(LicenceRegistry& registry, const QString& assetDir);

}  // namespace vellora::shell
