#include "app/backup/engine/backup_engine.h"

#include "app/core/ui_thread.h"

#include <QDir>
#include <QFileInfo>

namespace vellora::backup {
namespace {

// The row's MIME type, else the listing item's, else by kind.
QString localSourceMime(const database::LibraryItemRow& row, const library::MediaEntry& item) {
  if (row.mime && !row.mime->isEmpty()) return *row.mime;
  if (const std::optional<QString> listed = item.mime(); listed && !listed->isEmpty()) {
    return *listed;
  }
  return item.kind() == library::MediaKind::video ? QStringLiteral("video/mp4")
                                                  : QStringLiteral("application/octet-stream");
}

bool isLocatedReachable(const library::LibraryFileLocation& location) {
  return location.root.available && !location.row.missingSince.has_value();
}

}  // namespace

QCoro::Task<database::MediaFingerprint> BackupEngine::ensureFingerprint(QString assetId,
                                                                        LocalSource source) {
  core::assertUiThread("BackupEngine::ensureFingerprint");
  auto querying = store_.cloud.queryFingerprint(assetId);
  const std::optional<database::MediaFingerprint> stored = co_await querying;
  if (stored && stored->modifiedAt == source.modifiedAt && stored->size == source.size &&
      stored->pairContentId.has_value() == source.pairFile.has_value()) {
    co_return *stored;
  }
  auto hashing = hasher_.hashFileSha256(source.file);
  const QString contentId = co_await hashing;
  std::optional<QString> pairContentId;
  if (source.pairFile) {
    auto hashingPair = hasher_.hashFileSha256(*source.pairFile);
    pairContentId = co_await hashingPair;
  }
  database::MediaFingerprint fingerprint{assetId,       source.modifiedAt, source.size, contentId,
                                         pairContentId, source.pairSize,   nowMs()};
  auto saving = store_.cloud.saveMediaFingerprint(fingerprint);
  co_await saving;
  co_return fingerprint;
}

QCoro::Task<std::optional<LocalSource>> BackupEngine::readLocalSource(library::MediaEntry item) {
  auto locating = library_.locate(item.key());
  const std::optional<library::LibraryFileLocation> location = co_await locating;
  if (!location || !isLocatedReachable(*location)) co_return std::nullopt;
  if (!QFileInfo::exists(location->path)) co_return std::nullopt;
  LocalSource source;
  source.file = location->path;
  source.size = location->row.size;
  source.modifiedAt = location->row.modifiedAt.toMSecsSinceEpoch();
  source.mime = localSourceMime(location->row, item);
  if (location->row.pairRelPath && !location->row.pairRelPath->isEmpty()) {
    const QFileInfo pair(QDir(location->root.path).filePath(*location->row.pairRelPath));
    if (pair.exists()) {
      source.pairFile = pair.absoluteFilePath();
      source.pairSize = pair.size();
    }
  }
  co_return source;
}

QCoro::Task<bool> BackupEngine::isItemReachable(library::MediaEntry item) {
  auto locating = library_.locate(item.key());
  const std::optional<library::LibraryFileLocation> location = co_await locating;
  co_return location&& isLocatedReachable(*location);
}

QCoro::Task<int> BackupEngine::prefingerprintItems(QStringList assetIds) {
  int obtained = 0;
  for (const QString& id : assetIds) {
    if (stopRequested_ || obtained >= kPrefingerprintLimit) break;
    const std::optional<library::MediaEntry> item = library_.indexedItem(id);
    if (!item) continue;
    auto reading = readLocalSource(*item);
    const std::optional<LocalSource> source = co_await reading;
    if (!source) continue;
    bool hashed = false;
    try {
      auto ensuring = ensureFingerprint(id, *source);
      co_await ensuring;
      hashed = true;
    } catch (const MediaHashException&) {
      // This file cannot be hashed now; it is tried again when it is prepared.
    }
    if (hashed) ++obtained;
  }
  co_return obtained;
}

}  // namespace vellora::backup
