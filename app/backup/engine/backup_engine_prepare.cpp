/*
 * Turns a queue record into a PreparedItem with its descriptor, images and catalog data, or
 * settles the record without an upload. prepareItem finds the item and its file and hands them to
 * prepareFingerprinted, which obtains the content id, compares it with the catalog and builds the
 * rest. Where either returns an empty result, the record has already been deleted, settled or put
 * up for a retry. Each step saves through saveRecord and must go on with the record it returns, or
 * a later save would bring back old fields.
 */
#include "app/backup/engine/backup_engine.h"

#include "app/backup/queue/backup_queue.h"
#include "app/core/ui_thread.h"

#include <QFileInfo>

namespace vellora::backup {
namespace {

const QString kPrepPairMime = QStringLiteral("video/quicktime");
const QString kPrepJpegMime = QStringLiteral("image/jpeg");

// Passed as the batchId change to take a record out of its batch; leaving that change unset would
// keep the old id.
std::optional<QString> prepNoText() {
  return std::nullopt;
}

bool isPrepRecordInFlight(const BackupQueueItem& record) {
  return record.state == BackupItemState::sending || record.state == BackupItemState::confirming;
}

// A pair file decides before the kind does, so an item with one is live whatever the listing calls
// it.
CloudMediaKind preparedKindOf(const library::MediaEntry& item, const LocalSource& source) {
  if (source.pairFile) return CloudMediaKind::live;
  return item.kind() == library::MediaKind::video ? CloudMediaKind::video : CloudMediaKind::photo;
}

// A device without a mark and one whose mark says false give the same answer.
bool prepHoldsPresence(const database::PresenceMap& presence, const QString& device) {
  for (const auto& [id, mark] : presence) {
    if (id == device) return mark.has;
  }
  return false;
}

database::CatalogMedia preparedMediaOf(const library::MediaEntry& item, const LocalSource& source,
                                       const std::optional<QByteArray>& thumbnail,
                                       const std::optional<QByteArray>& preview) {
  database::CatalogMedia media;
  media.kind = preparedKindOf(item, source);
  // Falls back from takenAtMs to takenMs and then to 0, so an item without any time gets the
  // epoch.
  media.takenAt = item.takenAtMs().value_or(item.takenMs().value_or(0));
  if (const std::optional<int> offset = item.tzOffsetMin()) {
    media.tzOffsetMin = *offset;
  } else if (item.takenMs()) {
    // Seconds to minutes: an offset of 3600 becomes 60. With neither an offset nor a taken time
    // the field stays unset.
    media.tzOffsetMin = item.takenTime().offsetFromUtc() / 60;
  }
  media.width = item.width();
  media.height = item.height();
  if (item.duration().count() > 0) media.durationMs = item.duration().count();
  media.mime = source.mime;
  media.name = item.name().isEmpty() ? QFileInfo(source.file).fileName() : item.name();
  media.size = source.size;
  media.pairSize = source.pairFile ? source.pairSize : std::nullopt;
  // The catalog gets the byte sizes of the images, not the images; an image that could not be made
  // leaves its field unset.
  if (thumbnail) media.thumb = thumbnail->size();
  if (preview) media.screen = preview->size();
  return media;
}

ContentDescriptor preparedDescriptorOf(const database::MediaFingerprint& fingerprint,
                                       const LocalSource& source,
                                       const std::optional<QByteArray>& thumbnail,
                                       const std::optional<QByteArray>& preview) {
  std::map<MediaObjectKind, ObjectDescriptor> others;
  // Needs both the file and its hash, since an object is described by size, type and hash
  // together.
  if (source.pairFile && fingerprint.pairContentId) {
    others[MediaObjectKind::pair] = {source.pairSize.value_or(0), kPrepPairMime,
                                     fingerprint.pairContentId};
  }
  if (thumbnail) {
    others[MediaObjectKind::thumbnail] = {thumbnail->size(), kPrepJpegMime,
                                          ContentHasher::sha256OfBytes(*thumbnail)};
  }
  if (preview) {
    others[MediaObjectKind::screen] = {preview->size(), kPrepJpegMime,
                                       ContentHasher::sha256OfBytes(*preview)};
  }
  return ContentDescriptor(fingerprint.contentId, {source.size, source.mime, fingerprint.contentId},
                           std::move(others));
}

}  // namespace

QCoro::Task<BackupQueueItem> BackupEngine::saveRecord(BackupQueueItem record,
                                                      BackupQueueChanges changes) {
  // Set here for every save, so a value given by the caller is replaced.
  changes.updatedAt = nowMs();
  const BackupQueueItem saved = record.copyWith(changes);
  auto saving = saveQueueItem(store_, saved);
  co_await std::move(saving);
  co_return saved;
}

// The entries list is held by reference across the waits, so the caller must keep it alive until
// the task ends.
QCoro::Task<std::optional<PreparedItem>> BackupEngine::prepareItem(
    BackupQueueItem record, std::vector<CatalogEntry>& entries, BackupSettings settings) {
  core::assertUiThread("BackupEngine::prepareItem");
  const std::optional<library::MediaEntry> item = library_.indexedItem(record.assetId);
  if (!item) {
    // The item has left the library index, so its record has nothing left to send.
    auto deleting = deleteQueueItems(store_, {record.assetId});
    co_await std::move(deleting);
    co_return std::nullopt;
  }
  // A record in sending or confirming keeps that state and its batch. Setting it back to preparing
  // would lose the sign by which the spooled images are found again below.
  const bool inFlight = isPrepRecordInFlight(record);
  // With settings.icloudOnly on, this check is skipped, and an item whose file cannot be read ends
  // in the retry below instead of being excluded.
  if (!inFlight && !settings.icloudOnly) {
    auto checking = isItemReachable(*item);
    const bool reachable = co_await std::move(checking);
    if (!reachable) {
      BackupQueueChanges excluded;
      excluded.state = BackupItemState::excluded;
      excluded.reason = [] { return std::optional<QString>(QStringLiteral("icloudOnly")); };
      excluded.batchId = prepNoText;
      auto saving = saveRecord(record, excluded);
      co_await std::move(saving);
      co_return std::nullopt;
    }
  }
  if (!inFlight) {
    BackupQueueChanges preparing;
    preparing.state = BackupItemState::preparing;
    auto saving = saveRecord(record, preparing);
    const BackupQueueItem saved = co_await std::move(saving);
    record = saved;
  }
  auto reading = readLocalSource(*item);
  const std::optional<LocalSource> source = co_await std::move(reading);
  if (!source) {
    auto retrying = scheduleRetry(record, QStringLiteral("unreadable"));
    co_await std::move(retrying);
    co_return std::nullopt;
  }

  // A hashing failure is settled here (the item is tried again later); any other failure
  // reaches the batch run. No co_await inside a handler: the code is kept and used after.
  std::optional<QString> hashFailure;
  std::optional<PreparedItem> prepared;
  try {
    auto preparing = prepareFingerprinted(record, *item, *source, entries);
    prepared = co_await std::move(preparing);
  } catch (const MediaHashException& e) {
    hashFailure = QStringLiteral("hash_") + e.code();
  }
  if (hashFailure) {
    auto retrying = scheduleRetry(record, *hashFailure);
    co_await std::move(retrying);
    co_return std::nullopt;
  }
  co_return prepared;
}

QCoro::Task<std::optional<PreparedItem>> BackupEngine::prepareFingerprinted(
    BackupQueueItem record, library::MediaEntry item, LocalSource source,
    std::vector<CatalogEntry>& entries) {
  // Checked before hashing, so an oversized file is not read in full just to be refused. A file of
  // exactly kMaxItemBytes passes.
  if (source.size > kMaxItemBytes) {
    BackupQueueChanges tooLarge;
    tooLarge.state = BackupItemState::tooLarge;
    tooLarge.bytes = source.size;
    tooLarge.batchId = prepNoText;
    auto saving = saveRecord(record, tooLarge);
    co_await std::move(saving);
    co_return std::nullopt;
  }
  auto fingerprinting = ensureFingerprint(record.assetId, source);
  const database::MediaFingerprint fingerprint = co_await std::move(fingerprinting);
  const QString contentId = fingerprint.contentId;

  // The local snapshot has to stay alive while known is in use, which includes the wait for the
  // device id.
  const CatalogSnapshot snapshot = sources_.catalog ? sources_.catalog() : CatalogSnapshot();
  const auto known = snapshot.media().constFind(contentId);
  // A record marked deleted, or one without media, does not count as known, so its content is
  // prepared for upload like new content.
  if (known != snapshot.media().cend() && !known->deleted && known->media) {
    BackupQueueChanges settled;
    settled.contentId = [contentId] { return std::optional<QString>(contentId); };
    settled.bytes = source.size;
    settled.batchId = prepNoText;
    if (!known->media->trashedAt) {
      auto asking = api_.currentDeviceId();
      const QString device = co_await std::move(asking);
      // The content is in the cloud, so all that may be missing is the mark that this device holds
      // it. The entry is handed to the caller through entries, and the record is done without a
      // transfer.
      if (!prepHoldsPresence(known->presence, device)) {
        CatalogEntry presence;
        presence.op = database::CatalogOp::presence;
        presence.entity = QStringLiteral("media");
        presence.key = contentId;
        presence.hlc = api_.nextHlc();
        presence.device = device;
        presence.has = true;
        entries.push_back(presence);
      }
      settled.state = BackupItemState::done;
    } else {
      // Content in the cloud's trash is not sent again and gets no presence mark; the item is
      // excluded with a reason.
      settled.state = BackupItemState::excluded;
      settled.reason = [] { return std::optional<QString>(QStringLiteral("deletedElsewhere")); };
    }
    auto saving = saveRecord(record, settled);
    co_await std::move(saving);
    co_return std::nullopt;
  }

  std::optional<SpooledItem> spooled;
  // An item resumed in its batch takes the images from the spool. Making them again could give
  // other bytes, and the sizes and hashes in the descriptor would no longer match those of the
  // first attempt.
  if (isPrepRecordInFlight(record) && record.batchId) {
    auto reading = readSpool(*record.batchId, contentId);
    const std::optional<SpooledItem> read = co_await std::move(reading);
    spooled = read;
  }
  std::optional<QByteArray> thumbnail;
  std::optional<QByteArray> preview;
  if (spooled) {
    thumbnail = spooled->thumbnail;
    preview = spooled->preview;
  } else {
    auto thumbnailing = makeThumbnail(item);
    const std::optional<QByteArray> madeThumbnail = co_await std::move(thumbnailing);
    thumbnail = madeThumbnail;
    auto previewing = makePreview(item, source.size);
    const std::optional<QByteArray> madePreview = co_await std::move(previewing);
    preview = madePreview;
  }

  // Built after the images because the descriptor and the catalog data hold their sizes. A missing
  // image is simply left out of both.
  PreparedItem prepared{record,
                        item,
                        source,
                        preparedDescriptorOf(fingerprint, source, thumbnail, preview),
                        thumbnail,
                        preview,
                        preparedMediaOf(item, source, thumbnail, preview)};
  BackupQueueChanges described;
  described.kind = prepared.media.kind;
  described.contentId = [contentId] { return std::optional<QString>(contentId); };
  described.bytes = source.size;
  auto saving = saveRecord(record, described);
  const BackupQueueItem saved = co_await std::move(saving);
  // Replaces the record put in above, so that later changes build on the saved kind, content id
  // and size.
  prepared.record = saved;
  const std::optional<PreparedItem> answer = std::move(prepared);
  co_return answer;
}

}  // namespace vellora::backup
