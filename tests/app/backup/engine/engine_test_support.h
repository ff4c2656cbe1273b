#pragma once

// What the backup engine tests share: a library of real files under a temporary root (the
// locator's answers without the library index), a host hashing channel that counts its calls,
// and a media client for engines whose tests never reach the cloud.

#include "app/backup/engine/backup_engine.h"
#include "app/backup/hashing/local_file_hash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <map>

namespace vellora::backup::testing {

class FakeBackupLibrary final : public BackupLibrarySource {
 public:
  explicit FakeBackupLibrary(QString rootPath) {
    root.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    root.path = std::move(rootPath);
    root.displayName = QStringLiteral("root");
  }

  // Adds (or replaces) an item whose file is `relPath` under the root, with the row's size and
  // time taken from the file as it is now.
  QString add(int number, const QString& relPath, std::optional<QString> pairRelPath = {}) {
    const QString key = QStringLiteral("f:%1").arg(number, 32, 10, QLatin1Char('0'));
    const QFileInfo file(QDir(root.path).filePath(relPath));
    library::LibraryFileLocation location;
    location.root = root;
    location.path = file.absoluteFilePath();
    location.row.id = key;
    location.row.relPath = relPath;
    location.row.size = file.size();
    location.row.modifiedAt = file.lastModified();
    location.row.mime = QStringLiteral("image/jpeg");
    location.row.pairRelPath = std::move(pairRelPath);
    locations[key] = location;
    library::MediaEntry::Fields fields;
    fields.key = key;
    fields.name = file.fileName();
    items[key] = library::MediaEntry(fields);
    return key;
  }

  QCoro::Task<std::optional<library::LibraryFileLocation>> locate(QString itemKey) override {
    const auto found = locations.find(itemKey);
    if (found == locations.end()) co_return std::nullopt;
    const std::optional<library::LibraryFileLocation> location = found->second;
    co_return location;
  }
  std::optional<library::MediaEntry> indexedItem(const QString& itemKey) const override {
    const auto found = items.find(itemKey);
    if (found == items.end()) return std::nullopt;
    return found->second;
  }

  library::LibraryRoot root;
  std::map<QString, library::LibraryFileLocation> locations;
  std::map<QString, library::MediaEntry> items;
};

// "vellora/backup" as the host answers it, counting calls by path; paths in `failing` answer
// the error "io".
struct CountingHashHost {
  explicit CountingHashHost(engine::ChannelRegistry& registry) {
    registry.setHandler(QStringLiteral("vellora/backup"), [this](const engine::MethodCall& call,
                                                                 engine::MethodResult result) {
      const QVariantMap args = call.arguments.toMap();
      const QString path = args.value("path").toString();
      ++calls[path];
      if (failing.contains(path)) return result.error("io");
      try {
        const bool md5 = call.method == u"md5";
        result.success(digestOfFileRange(
            md5 ? LocalDigest::md5 : LocalDigest::sha256, path, args.value("offset").toLongLong(),
            md5 ? std::optional<qint64>(args.value("length").toLongLong()) : std::nullopt));
      } catch (const LocalHashError&) {
        result.error("not_found");
      }
    });
  }
  QHash<QString, int> calls;
  QSet<QString> failing;
};

class NoDeltaFiles final : public DeltaFileEncoder {
 public:
  EncodedDelta encode(const QString&, qint64, const kit::JsonArray&) const override { return {}; }
};

}  // namespace vellora::backup::testing
