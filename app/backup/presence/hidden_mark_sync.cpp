/*
 * Keeps the local hidden table and the catalog's hidden marks in agreement through two coroutine
 * flows that share lastHiddenKeys_, the baseline for telling what changed locally. A snapshot goes
 * through applyCloudHiddenMarks to applyMarks, which writes the table and then refreshes the
 * baseline; a key change goes through onHiddenKeysChanged, which compares with the baseline and
 * queues entries. While applyingHidden_ is set, key changes only move the baseline, so a mark from
 * the cloud is not sent back. Both flows do nothing until bind has set an account, and they check
 * a shared alive flag after waits before touching members.
 */
#include "app/backup/presence/hidden_mark_sync.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vellora::backup {
namespace {

const QString kHiddenEntity = QStringLiteral("hidden");

// A content id without a mark counts as not hidden, so showing content the catalog never marked
// queues no delete.
bool hiddenMarkPresent(const CatalogMarkMap& marks, const QString& contentId) {
  const auto found = marks.constFind(contentId);
  return found != marks.cend() && found->present;
}

// Sorted because QSet iteration order is arbitrary: the entries built from this list, and the
// stamps they take, then follow a repeatable order. From {b, a, c} minus {c} gives [a, b].
QStringList hiddenSortedDifference(const QSet<QString>& from, const QSet<QString>& minus) {
  QStringList keys;
  for (const QString& key : from) {
    if (!minus.contains(key)) keys << key;
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Runs a listener's work to its end; a failure is logged, never thrown at the stream.
QCoro::Task<> hiddenSyncLogged(QCoro::Task<> work, QString message) {
  try {
    co_await std::move(work);
  } catch (...) {
    core::logLine(u"backup", message + core::errorTypeName(std::current_exception()));
  }
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<> HiddenMarkSync::bind(QString accountId) {
  // This copy of the pointer lives in the coroutine frame, so it can still be read after the
  // object is destroyed during the wait.
  const std::shared_ptr<bool> alive = alive_;
  auto reading = store_.hidden.hiddenKeys();
  QSet<QString> keys = co_await std::move(reading);
  if (!*alive) co_return;
  // Both at once: a key change seen while the table was read must not count against an
  // empty set.
  boundAccount_ = std::move(accountId);
  lastHiddenKeys_ = std::move(keys);
}

QCoro::Task<> HiddenMarkSync::applyCloudHiddenMarks(CatalogSnapshot snapshot) {
  // A snapshot that comes before bind is dropped, not kept for later.
  if (!boundAccount_) co_return;
  if (applyRunning_) {
    // Overwrites whatever was waiting: if B and then C arrive while A is being applied, B is never
    // applied and C follows A.
    waitingSnapshot_ = std::move(snapshot);
    co_return;
  }
  const std::shared_ptr<bool> alive = alive_;
  applyRunning_ = true;
  std::optional<CatalogSnapshot> next = std::move(snapshot);
  try {
    // The account is checked again on each round, so an unbind during a wait also discards the
    // snapshot that was next.
    while (next && boundAccount_) {
      auto applying = applyMarks(std::move(*next));
      co_await std::move(applying);
      // The object is gone here, so not even applyRunning_ may be reset.
      if (!*alive) co_return;
      next = std::exchange(waitingSnapshot_, std::nullopt);
    }
  } catch (...) {
    // Clearing the flag lets the next snapshot start an apply; left set, every later one would
    // only be parked. The waiting snapshot is dropped along with the failed one.
    if (*alive) {
      applyRunning_ = false;
      waitingSnapshot_.reset();
    }
    throw;
  }
  applyRunning_ = false;
}

// Joins marks to files through the fingerprints, so several assets with the same content id all
// follow one mark. Both lists are complete before the first write, and a snapshot without hidden
// marks ends the run before any table is read.
QCoro::Task<> HiddenMarkSync::applyMarks(CatalogSnapshot snapshot) {
  const CatalogMarkMap marks = snapshot.marks().value(kHiddenEntity);
  if (marks.isEmpty()) co_return;
  const std::shared_ptr<bool> alive = alive_;
  const std::optional<QString> account = boundAccount_;
  auto readingPrints = store_.cloud.loadMediaFingerprints();
  const QHash<QString, database::MediaFingerprint> fingerprints = co_await std::move(readingPrints);
  if (!*alive) co_return;
  auto readingHidden = store_.hidden.hiddenKeys();
  const QSet<QString> hidden = co_await std::move(readingHidden);
  // If the account was unbound or replaced during the reads, these marks belong to another account
  // and must not reach the table.
  if (!*alive || boundAccount_ != account) co_return;

  QStringList toHide;
  QStringList toShow;
  for (const database::MediaFingerprint& fingerprint : fingerprints) {
    const auto mark = marks.constFind(fingerprint.contentId);
    // No mark means the catalog says nothing about this content, so its local state stays. Only a
    // mark with present false shows a file again.
    if (mark == marks.cend()) continue;
    const bool isHidden = hidden.contains(fingerprint.assetId);
    // Only differences are written: with a present mark and two copies, one already hidden, just
    // the other copy goes into toHide.
    if (mark->present && !isHidden) toHide << fingerprint.assetId;
    if (!mark->present && isHidden) toShow << fingerprint.assetId;
  }
  if (toHide.isEmpty() && toShow.isEmpty()) co_return;

  // Set with no wait since the last check and before the first write, so the key changes this
  // write causes find it raised.
  applyingHidden_ = true;
  try {
    const QDateTime now = clock_.now();
    if (!toHide.isEmpty()) {
      auto hiding = store_.hidden.setHidden(toHide, true, now);
      co_await std::move(hiding);
    }
    if (!toShow.isEmpty()) {
      auto showing = store_.hidden.setHidden(toShow, false, now);
      co_await std::move(showing);
    }
    // Before the flag drops: the key change this write causes must find nothing to send.
    auto rereading = store_.hidden.hiddenKeys();
    QSet<QString> after = co_await std::move(rereading);
    if (!*alive) co_return;
    lastHiddenKeys_ = std::move(after);
  } catch (...) {
    // Left set, the flag would make onHiddenKeysChanged ignore later local changes.
    if (*alive) applyingHidden_ = false;
    throw;
  }
  applyingHidden_ = false;
}

QCoro::Task<> HiddenMarkSync::onHiddenKeysChanged(QSet<QString> keys) {
  // The baseline moves before the guards and before any wait. Changes seen while unbound or
  // applying are thus absorbed and not sent by a later call, and overlapping calls each compare
  // with the set just before their own.
  const QSet<QString> previous = std::exchange(lastHiddenKeys_, keys);
  if (!boundAccount_ || applyingHidden_) co_return;
  // With previous {a, b} and keys {b, c}, added is [c] and removed is [a].
  const QStringList added = hiddenSortedDifference(keys, previous);
  const QStringList removed = hiddenSortedDifference(previous, keys);
  if (added.isEmpty() && removed.isEmpty()) co_return;

  const std::shared_ptr<bool> alive = alive_;
  // Only library files have fingerprints; cloud-only keys ("c:") find none and are skipped.
  auto reading = store_.cloud.contentIdsFor(added + removed);
  const QHash<QString, QString> contentIds = co_await std::move(reading);
  if (!*alive || !boundAccount_) co_return;

  // Read after the wait, so the comparison below uses the uploader's marks as they stand now.
  const CatalogMarkMap marks = uploader_.snapshot().marks().value(kHiddenEntity);
  std::vector<CatalogEntry> entries;
  QSet<QString> handled;  // two copies of one photo make one mark
  // Queues at most one entry per content id. The added keys are considered first, so if one copy
  // was hidden and another shown in the same change, the hide wins and the show is skipped as
  // handled.
  auto consider = [&](const QString& key, bool hide) {
    const QString contentId = contentIds.value(key);
    if (contentId.isEmpty() || handled.contains(contentId)) return;
    handled.insert(contentId);
    // The catalog already says this, so an entry would change nothing.
    if (hiddenMarkPresent(marks, contentId) == hide) return;
    if (hide) {
      entries.push_back({database::CatalogOp::put,
                         kHiddenEntity,
                         contentId,
                         api_.nextHlc(),
                         kit::JsonObject{},
                         {},
                         {}});
    } else {
      entries.push_back(
          {database::CatalogOp::del, kHiddenEntity, contentId, api_.nextHlc(), {}, {}, {}});
    }
  };
  for (const QString& key : added) consider(key, true);
  for (const QString& key : removed) consider(key, false);
  if (entries.empty()) co_return;

  try {
    auto adding = uploader_.addEntries(std::move(entries));
    co_await std::move(adding);
  } catch (...) {
    core::logLine(u"backup", QStringLiteral("a marca de oculto espera: ") +
                                 core::errorTypeName(std::current_exception()));
  }
}

std::vector<core::Subscription> HiddenMarkSync::listen(views::Feed<QSet<QString>> hiddenKeys,
                                                       core::Stream<CatalogSnapshot> snapshots) {
  const std::shared_ptr<bool> alive = alive_;
  std::vector<core::Subscription> subscriptions;
  // The callbacks hold the alive flag themselves because a subscription may outlast this object.
  // The tasks they start are not awaited: the coroutine runs on after its task object is dropped,
  // and hiddenSyncLogged catches its failure.
  subscriptions.push_back(hiddenKeys.listen(
      [this, alive](const QSet<QString>& keys) {
        if (!*alive) return;
        auto running = hiddenSyncLogged(onHiddenKeysChanged(keys),
                                        QStringLiteral("as chaves ocultas não foram enviadas: "));
        Q_UNUSED(running);
      },
      [](std::exception_ptr failure) {
        core::logLine(u"backup", QStringLiteral("as chaves ocultas não foram lidas: ") +
                                     core::errorTypeName(failure));
      }));
  subscriptions.push_back(snapshots.listen([this, alive](const CatalogSnapshot& snapshot) {
    if (!*alive) return;
    auto running =
        hiddenSyncLogged(applyCloudHiddenMarks(snapshot),
                         QStringLiteral("as marcas de oculto da nuvem não foram aplicadas: "));
    Q_UNUSED(running);
  }));
  return subscriptions;
}

}  // namespace vellora::backup
