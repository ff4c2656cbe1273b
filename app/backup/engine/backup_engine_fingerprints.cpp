/*
 * Finds the local file behind a library item and gives it a content identity made of SHA-256
 * hashes. readLocalSource resolves the item to a LocalSource, and ensureFingerprint compares that
 * with the stored fingerprint and hashes only when the two no longer fit. prefingerprintItems runs
 * both over a list of ids ahead of the upload, until the stop flag or its limit ends it.
 * Fingerprints are kept in the cloud store, so the work done ahead is found again when the item is
 * prepared.
 */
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

// A root that is not available hides all its files, even those whose rows are not marked missing.
bool isLocatedReachable(const library::LibraryFileLocation& location) {
  return location.root.available && !location.row.missingSince.has_value();
}

// The stored fingerprint still fits the file when its size, time and pair presence are the
// file's; nothing else is compared.
bool fingerprintStillFits(const std::optional<database::MediaFingerprint>& stored,
                          const LocalSource& source) {
  // A pair file that appears later changes the answer: with the same size and time but no stored
  // pair hash, both files are hashed again.
  return stored.has_value() && stored->modifiedAt == source.modifiedAt &&
         stored->size == source.size &&
         stored->pairContentId.has_value() == source.pairFile.has_value();
}

}  // namespace

QCoro::Task<database::MediaFingerprint> BackupEngine::ensureFingerprint(QString assetId,
                                                                        LocalSource source) {
  core::assertUiThread("BackupEngine::ensureFingerprint");
  std::optional<database::MediaFingerprint> stored;
  {
    auto querying = store_.cloud.queryFingerprint(assetId);
    std::optional<database::MediaFingerprint> found = co_await std::move(querying);
    stored = found;
  }
  if (fingerprintStillFits(stored, source)) {
    const database::MediaFingerprint kept = *stored;
    co_return kept;
  }
  QString contentId;
  {
    auto hashing = hasher_.hashFileSha256(source.file);
    QString hashed = co_await std::move(hashing);
    contentId = hashed;
  }
  std::optional<QString> pairContentId;
  if (source.pairFile) {
    auto hashingPair = hasher_.hashFileSha256(*source.pairFile);
    QString pairHashed = co_await std::move(hashingPair);
    pairContentId = pairHashed;
  }
  // Built and saved after both hashes succeeded; if either throws, the stored fingerprint stays as
  // it was.
  const database::MediaFingerprint fingerprint{
      assetId, source.modifiedAt, source.size, contentId, pairContentId, source.pairSize, nowMs()};
  auto saving = store_.cloud.saveMediaFingerprint(fingerprint);
  co_await std::move(saving);
  co_return fingerprint;
}

QCoro::Task<std::optional<LocalSource>> BackupEngine::readLocalSource(library::MediaEntry item) {
  auto locating = library_.locate(item.key());
  const std::optional<library::LibraryFileLocation> location = co_await std::move(locating);
  if (!location || !isLocatedReachable(*location)) co_return std::nullopt;
  if (!QFileInfo::exists(location->path)) co_return std::nullopt;
  LocalSource source;
  source.file = location->path;
  // Size and time come from the library's row, not from the disk, so a changed file is noticed
  // once its row has been updated.
  source.size = location->row.size;
  source.modifiedAt = location->row.modifiedAt.toMSecsSinceEpoch();
  source.mime = localSourceMime(location->row, item);
  if (location->row.pairRelPath && !location->row.pairRelPath->isEmpty()) {
    const QFileInfo pair(QDir(location->root.path).filePath(*location->row.pairRelPath));
    // A pair that the row names but the disk lacks is dropped, and the item goes on as a single
    // file.
    if (pair.exists()) {
      source.pairFile = pair.absoluteFilePath();
      source.pairSize = pair.size();
    }
  }
  // Named: GCC 12 destroys a converted co_return operand twice.
  const std::optional<LocalSource> found = source;
  co_return found;
}

// Judges by the library's row and root alone; readLocalSource also checks that the file exists, so
// it can still come back empty after a true here.
QCoro::Task<bool> BackupEngine::isItemReachable(library::MediaEntry item) {
  auto locating = library_.locate(item.key());
  const std::optional<library::LibraryFileLocation> location = co_await std::move(locating);
  const bool reachable = location && isLocatedReachable(*location);
  co_return reachable;
}

QCoro::Task<int> BackupEngine::prefingerprintItems(QStringList assetIds) {
  int obtained = 0;
  for (const QString& id : assetIds) {
    // Items that are gone, unreachable or not hashable do not count towards the limit, whereas one
    // whose stored fingerprint still fits does.
    if (stopRequested_ || obtained >= kPrefingerprintLimit) break;
    const std::optional<library::MediaEntry> item = library_.indexedItem(id);
    if (!item) continue;
    auto reading = readLocalSource(*item);
    const std::optional<LocalSource> source = co_await std::move(reading);
    if (!source) continue;
    bool hashed = false;
    try {
      auto ensuring = ensureFingerprint(id, *source);
      co_await std::move(ensuring);
      hashed = true;
    } catch (const MediaHashException&) {
      // This file cannot be hashed now; it is tried again when it is prepared.
    }
    if (hashed) ++obtained;
  }
  co_return obtained;
}

}  // namespace vellora::backup
