/*
 * Decides which state, priority and size the queue record of each listed item should have, and
 * returns only the differences as writes and deletes. planQueueFrom runs a whole pass: it matches
 * items without a fingerprint against the cloud records by time and dimensions, maps the queue by
 * asset id, and gives both to planQueueItems. That match is a guess and only raises the priority;
 * it takes a fingerprint's content id to mark an item as done or deleted elsewhere. Nothing is
 * saved here, so the plan takes effect only when the caller applies it.
 */
#include "app/backup/engine/queue_planning.h"

#include "app/core/enum_text.h"

#include <QRegularExpression>

#include <cstdlib>
#include <unordered_map>

namespace vellora::backup {
namespace {

using database::BackupExclusion;

// The item's time in epoch milliseconds: its explicit UTC time, else its taken time.
qint64 planTimeMs(const library::MediaEntry& item) {
  return item.takenAtMs().value_or(item.takenMs().value_or(0));
}

// Seconds past the quarter hour of a time in milliseconds (truncating divisions, as the other
// devices compute it), folded into 0..899 for times before 1970.
qint64 secondsPastQuarter(qint64 ms) {
  // UTC offsets in use today are multiples of 15 minutes, so this value stays the same when a time
  // is read in the wrong zone. For 1,000,000 ms it is 1000 - 1 * 900 = 100; for -1000 ms it is -1,
  // folded to 899.
  const qint64 q = ms / 1000 - (ms / 900'000) * 900;
  return q < 0 ? q + 900 : q;
}

// Key of both maps in the cloud match: `a` is the whole second in one and the seconds past the
// quarter hour in the other, so a key built for one map must not be looked up in the other.
struct PlanMatchKey {
  qint64 a = 0;
  qint64 width = 0;
  qint64 height = 0;
  friend bool operator==(const PlanMatchKey&, const PlanMatchKey&) = default;
};
struct PlanMatchKeyHash {
  std::size_t operator()(const PlanMatchKey& k) const noexcept {
    // The constant is unsigned, so the product wraps instead of overflowing. Collisions cost only
    // time, because operator== decides.
    return std::size_t(k.a * 0x9e3779b97f4a7c15ull ^ (k.width << 20) ^ k.height);
  }
};

}  // namespace

// The pattern may match anywhere in the text, so a folder key such as "Old_Screenshots" marks its
// items too.
bool isScreenshotItem(const library::MediaEntry& item, const std::optional<QString>& folderKey) {
  static const QRegularExpression pattern(QStringLiteral("screenshot|captura"),
                                          QRegularExpression::CaseInsensitiveOption);
  if (item.isScreenshot()) return true;
  if (folderKey && pattern.match(*folderKey).hasMatch()) return true;
  return pattern.match(item.name()).hasMatch();
}

// Gives one reason even where several hold. planQueueItems stores its name in the record, so a new
// order of these tests would rewrite the records of items to which more than one applies.
std::optional<BackupExclusion> exclusionReasonOf(const library::MediaEntry& item,
                                                 const BackupSettings& settings,
                                                 const std::optional<QString>& folderKey,
                                                 const QSet<QString>& unavailable) {
  if (item.kind() == library::MediaKind::video && !settings.videos) return BackupExclusion::videos;
  if (!settings.screenshots && isScreenshotItem(item, folderKey)) {
    return BackupExclusion::screenshots;
  }
  if (folderKey && settings.excludedFolders.contains(*folderKey)) return BackupExclusion::folder;
  if (!settings.icloudOnly && unavailable.contains(item.key())) return BackupExclusion::icloudOnly;
  return std::nullopt;
}

namespace {

// Indexes the untrashed records twice, then tries each item without a fingerprint by its exact
// second and, if its time is floating, by its quarter-hour group. The fingerprint test is a
// callable, so callers can use a set or a hash without building another container.
template <typename Fingerprinted>
QSet<QString> matchCloudRecordsBy(const std::vector<PresentCatalogMedia>& records,
                                  const Fingerprinted& fingerprinted,
                                  const library::LibraryIndexState& listing) {
  std::unordered_map<PlanMatchKey, int, PlanMatchKeyHash> counts;
  std::unordered_map<PlanMatchKey, std::vector<qint64>, PlanMatchKeyHash> groups;
  for (const PresentCatalogMedia& record : records) {
    if (record.media.trashedAt) continue;
    const qint64 t = record.media.takenAt / 1000;
    ++counts[{t, record.media.width, record.media.height}];
    groups[{secondsPastQuarter(record.media.takenAt), record.media.width, record.media.height}]
        .push_back(t);
  }
  QSet<QString> matches;
  if (counts.empty()) return matches;
  for (const library::MediaEntry& item : listing.items()) {
    const QString key = item.key();
    if (fingerprinted(key)) continue;
    const qint64 ms = planTimeMs(item);
    const qint64 t = ms / 1000;
    if (counts.contains({t, item.width(), item.height()})) {
      matches.insert(key);
      continue;
    }
    if (item.tzOffsetMin()) continue;  // only a floating time may be hours off
    const auto group = groups.find({secondsPastQuarter(ms), item.width(), item.height()});
    if (group == groups.end()) continue;
    for (const qint64 other : group->second) {
      const qint64 gap = std::llabs(other - t);
      // A floating 12:00:05 and a record at 15:00:05 share the 5 seconds past the quarter and lie
      // 10,800 s apart, so they match. The limit of 93,600 s is 26 hours, the span between the
      // zones UTC-12 and UTC+14.
      if (gap > 0 && gap <= 93'600) {
        matches.insert(key);
        break;
      }
    }
  }
  return matches;
}

// What planning needs of a cloud media entry, looked up once per fingerprinted item.
struct PlanCloudState {
  bool live = false;
  // A trashed entry is live as well, so `trashed` must be tested before `live`.
  bool trashed = false;
  bool deleted = false;
};

}  // namespace

QSet<QString> matchAlreadyInCloud(const std::vector<PresentCatalogMedia>& records,
                                  const QSet<QString>& fingerprinted,
                                  const library::LibraryIndexState& listing) {
  return matchCloudRecordsBy(
      records, [&fingerprinted](const QString& key) { return fingerprinted.contains(key); },
      listing);
}

// Builds the wanted record of each listed item from scratch and compares it with the one in the
// queue. `in.probable` must be filled beforehand, since it is only read here.
QueuePlan planQueueItems(const QueuePlanInputs& in) {
  QueuePlan plan;
  // The catalog's ordered map costs a walk of string compares per look-up; one pass into a
  // hash keeps the plan a single pass of constant-time look-ups.
  QHash<QString, PlanCloudState> cloud;
  // Only a fingerprint leads to a cloud look-up, so without any the walk over the catalog is
  // spared.
  if (!in.fingerprints.isEmpty()) {
    cloud.reserve(in.snapshot.media().size());
    for (auto it = in.snapshot.media().cbegin(); it != in.snapshot.media().cend(); ++it) {
      const bool live = !it->deleted && it->media.has_value();
      cloud.insert(it.key(), {live, live && it->media->trashedAt.has_value(), it->deleted});
    }
  }
  qsizetype recordsSeen = 0;
  for (const library::MediaEntry& item : in.listing.items()) {
    const QString key = item.key();
    const auto recordAt = in.queue.constFind(key);
    const BackupQueueItem* record = recordAt == in.queue.cend() ? nullptr : &recordAt.value();
    if (record) ++recordsSeen;
    const auto fingerprintAt = in.fingerprints.constFind(key);
    const database::MediaFingerprint* fingerprint =
        fingerprintAt == in.fingerprints.cend() ? nullptr : &fingerprintAt.value();

    // The record's kind wins, because the listing can yield only video or photo here.
    const CloudMediaKind kind = record                                     ? record->kind
                                : item.kind() == library::MediaKind::video ? CloudMediaKind::video
                                                                           : CloudMediaKind::photo;
    // The fingerprint's size comes first, then the size table, then the old record. With none of
    // them it stays 0, which passes the size limit below.
    qint64 bytes = 0;
    if (fingerprint) {
      bytes = fingerprint->size;
    } else if (const auto size = in.sizes.constFind(key); size != in.sizes.cend()) {
      bytes = size.value();
    } else if (record) {
      bytes = record->bytes;
    }
    const auto folder = in.folderOf.constFind(key);
    const std::optional<BackupExclusion> exclusion = exclusionReasonOf(
        item, in.settings,
        folder == in.folderOf.cend() ? std::nullopt : std::optional<QString>(folder.value()),
        in.unavailable);

    bool live = false;
    bool trashed = false;
    bool deleted = false;
    if (fingerprint) {
      const auto entry = cloud.constFind(fingerprint->contentId);
      if (entry != cloud.cend()) {
        live = entry->live;
        trashed = entry->trashed;
        deleted = entry->deleted;
      }
    }
    // A deletion in the cloud holds back only an item that was done before or already excluded for
    // this reason. Without the second half, a record excluded by one plan would no longer count as
    // settled in the next.
    const bool settled = record && (record->state == BackupItemState::done ||
                                    (record->state == BackupItemState::excluded &&
                                     record->reason == QStringLiteral("deletedElsewhere")));

    // The first test that holds decides: exclusions by the settings, then size, then the cloud's
    // state, and last what the old record says.
    BackupItemState state = BackupItemState::waiting;
    std::optional<QString> reason;
    if (exclusion) {
      state = BackupItemState::excluded;
      reason = core::enumName(*exclusion);
    } else if (bytes > 4'294'967'296) {
      // Exactly 4,294,967,296 bytes still passes; one byte more ends here.
      state = BackupItemState::tooLarge;
    } else if (trashed || (deleted && settled)) {
      state = BackupItemState::excluded;
      reason = QStringLiteral("deletedElsewhere");
    } else if (live) {
      state = BackupItemState::done;
    } else if (!record || !isActiveQueueState(record->state)) {
      // A failed record keeps its state and reason only while its retry time lies ahead. At
      // `nextTryAt` == `now` it is waiting again.
      if (record && record->state == BackupItemState::failed &&
          record->nextTryAt.value_or(0) > in.now) {
        state = BackupItemState::failed;
        reason = record->reason;
      }
    } else if (record->state == BackupItemState::preparing && !record->batchId) {
      // Preparation stopped before any batch took the item: it waits for the next one.
      state = BackupItemState::waiting;
    } else {
      // An item in progress keeps its state, so planning does not disturb an open batch.
      state = record->state;
      reason = record->reason;
    }

    // Within a group, later times rank higher. The bonuses are far larger than real times: a photo
    // taken at 1,700,000,000,000 ms gets 1,127,599,906,842,624, above a video of any realistic
    // date but below the 2^52 of a probable match.
    qint64 priority = planTimeMs(item);
    if (kind != CloudMediaKind::video) priority += kPhotoPriorityBonus;
    if (!fingerprint && in.probable.contains(key)) priority += kProbablePriorityBonus;

    const std::optional<QString> contentId =
        fingerprint ? std::optional<QString>(fingerprint->contentId) : std::nullopt;
    // A record that already says all this is not written again. `kind` needs no test, since it was
    // taken from the record.
    if (record && record->state == state && record->reason == reason &&
        record->priority == priority && record->bytes == bytes && record->contentId == contentId) {
      continue;
    }
    BackupQueueItem next;
    next.assetId = key;
    next.kind = kind;
    next.state = state;
    next.reason = reason;
    next.priority = priority;
    next.bytes = bytes;
    next.updatedAt = in.now;
    next.contentId = contentId ? contentId : (record ? record->contentId : std::nullopt);
    // Upload progress carries over only between active states. On any other change these fields
    // keep their defaults, so no old batch or upload id clings to the new record.
    if (record && isActiveQueueState(record->state) && isActiveQueueState(state)) {
      next.bytesSent = record->bytesSent;
      next.batchId = record->batchId;
      next.uploadId = record->uploadId;
      next.partSize = record->partSize;
      next.parts = record->parts;
      next.uploaded = record->uploaded;
      next.attempts = record->attempts;
    }
    if (record && state == BackupItemState::failed) next.nextTryAt = record->nextTryAt;
    plan.writes.push_back(std::move(next));
  }
  // A listing still loading lacks items that are there: their records (with the upload ids and
  // parts of an open batch) must outlive it.
  if (!in.listing.loaded()) return plan;
  // Every record was met in the listing (keys are unique there): none to delete.
  if (recordsSeen == in.queue.size()) return plan;
  // Reached only when a record's item was not met in the listing, so the key set is built only
  // when there is something to delete.
  QSet<QString> seen;
  seen.reserve(qsizetype(in.listing.items().size()));
  for (const library::MediaEntry& item : in.listing.items()) seen.insert(item.key());
  for (auto it = in.queue.cbegin(); it != in.queue.cend(); ++it) {
    if (!seen.contains(it.key())) plan.deletes.append(it.key());
  }
  return plan;
}

// Takes both inputs by value so that it can fill `in` and move the records out of `queue`. The
// match must run before planQueueItems, which reads its result for the priorities.
QueuePlanOutcome planQueueFrom(QueuePlanInputs in, std::vector<BackupQueueItem> queue) {
  in.probable = matchCloudRecordsBy(
      presentCatalogMedia(in.snapshot),
      [&in](const QString& key) { return in.fingerprints.contains(key); }, in.listing);
  in.queue.reserve(qsizetype(queue.size()));
  for (BackupQueueItem& record : queue) {
    // Copied first, because the record, with its `assetId`, is moved from in the same call that
    // needs the key. If an asset id occurs twice, the later record replaces the earlier one.
    const QString key = record.assetId;
    in.queue.emplace(key, std::move(record));
  }
  QueuePlanOutcome outcome{planQueueItems(in), in.probable};
  return outcome;
}

}  // namespace vellora::backup
