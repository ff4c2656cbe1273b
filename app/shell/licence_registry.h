#pragma once

#include <QString>
#include <QStringList>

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

}  // namespace vellora::shell
