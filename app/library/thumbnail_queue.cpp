#include "app/library/thumbnail_queue.h"

#include "app/core/async_gate.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/item_rows.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vellora::library {
namespace {

const QString kArea = QStringLiteral("miniaturas");

void logFailure(const QString& what, const std::exception_ptr& error) {
  core::logLine(kArea, what + core::errorTypeName(error));
}

}  // namespace

int fitThumbnailSize(int nominal, std::optional<qint64> width, std::optional<qint64> height) {
  if (width && height && *width > 0 && *height > 0) {
    const __int128 longer = std::max(*width, *height);
    const __int128 shorter = std::min(*width, *height);
    // Rounded up, in whole numbers: a square picture asks for exactly `nominal`.
    const __int128 fitted = (__int128(nominal) * longer + shorter - 1) / shorter;
    return static_cast<int>(std::clamp<__int128>(fitted, nominal, __int128(nominal) * 3));
  }
  return (nominal * 3 + 1) / 2;
}

ThumbnailQueue::ThumbnailQueue(ThumbnailDiskCache& cache, database::LibraryIndexDatabase& db,
                               MediaBridge& media, LibraryLocator& locator)
    : cache_(cache),
      dao_(db),
      media_(media),
      locator_(locator),
      ownTimers_(std::make_unique<kit::QtTimerScheduler>()),
      timers_(*ownTimers_) {}

ThumbnailQueue::ThumbnailQueue(ThumbnailDiskCache& cache, database::LibraryIndexDatabase& db,
                               MediaBridge& media, LibraryLocator& locator,
                               kit::TimerScheduler& timers)
    : cache_(cache), dao_(db), media_(media), locator_(locator), timers_(timers) {}

ThumbnailQueue::~ThumbnailQueue() = default;

QCoro::Task<bool> ThumbnailQueue::request(QString itemKey, bool priority) {
  std::shared_ptr<Job> job = jobs_.value(itemKey);
  if (!job) {
    job = std::make_shared<Job>();
    job->priority = priority;
    jobs_.insert(itemKey, job);
    if (priority) {
      priorityKeys_.push_back(itemKey);
    } else {
      normalKeys_.push_back(itemKey);
    }
    pump();
  } else if (priority && !job->started && !job->priority) {
    job->priority = true;
    const auto queued = std::find(normalKeys_.begin(), normalKeys_.end(), itemKey);
    if (queued != normalKeys_.end()) normalKeys_.erase(queued);
    priorityKeys_.push_back(itemKey);
  }
  JobAwaiter answer{job};
  co_return co_await std::move(answer);
}

void ThumbnailQueue::pump() {
  while (inFlight_ < kMaxInFlight) {
    QString key;
    if (!priorityKeys_.empty()) {
      key = priorityKeys_.back();
      priorityKeys_.pop_back();
    } else if (!normalKeys_.empty()) {
      key = normalKeys_.front();
      normalKeys_.pop_front();
    } else {
      return;
    }
    std::shared_ptr<Job> job = jobs_.value(key);
    if (!job || job->started) continue;
    job->started = true;
    ++inFlight_;
    // Not awaited: the job frees its slot and pumps again when it ends.
    auto running = runJob(key, std::move(job));
  }
}

QCoro::Task<> ThumbnailQueue::runJob(QString itemKey, std::shared_ptr<Job> job) {
  bool result = false;
  try {
    auto generating = generate(itemKey);
    result = co_await std::move(generating);
  } catch (...) {
    logFailure(QStringLiteral("falha ao gerar uma miniatura: "), std::current_exception());
  }
  --inFlight_;
  if (jobs_.value(itemKey) == job) jobs_.remove(itemKey);
  job->result = result;
  // The waiters go on from the event loop, after this job has handed its slot on.
  for (std::coroutine_handle<> waiter : std::exchange(job->waiters, {})) {
    core::detail::resumeLater(waiter);
  }
  pump();
}

ThumbnailQueue::Stamp ThumbnailQueue::stampOf(const QString& itemKey) const {
  return {generation_, evictions_.value(itemKey, 0)};
}

QCoro::Task<bool> ThumbnailQueue::generate(QString itemKey) {
  // A reset or an eviction while the host works means the file (or the whole cache) moved on:
  // what comes back belongs to the old file and is neither stored nor recorded.
  const Stamp stamp = stampOf(itemKey);
  auto locating = locator_.locate(itemKey);
  const std::optional<LibraryFileLocation> location = co_await std::move(locating);
  if (!location) co_return false;
  if (stampOf(itemKey) != stamp) co_return false;

  const database::LibraryItemRow& row = location->row;
  const QString name = row.relPath.mid(row.relPath.lastIndexOf(u'/') + 1);
  if (!MediaBridge::isSupportedFile(name)) {
    recordState(itemKey, thumb_state::unsupported);
    co_return false;
  }
  if (!location->root.available || row.missingSince) co_return false;

  const qint64 large = fitThumbnailSize(kLargeSize, row.width, row.height);
  const qint64 small = fitThumbnailSize(kSmallSize, row.width, row.height);
  auto asking = media_.thumbnailsFor(location->path, {large, small});
  const std::optional<QList<QByteArray>> thumbnails = co_await std::move(asking);
  if (stampOf(itemKey) != stamp) co_return false;
  if (!thumbnails || thumbnails->size() != 2) {
    recordState(itemKey, thumb_state::unsupported);
    co_return false;
  }

  auto storeLarge = cache_.write(itemKey, kLargeSize, thumbnails->at(0));
  co_await std::move(storeLarge);
  auto storeSmall = cache_.write(itemKey, kSmallSize, thumbnails->at(1));
  co_await std::move(storeSmall);
  if (stampOf(itemKey) != stamp) {
    auto forget = cache_.remove({itemKey});
    co_await std::move(forget);
    co_return false;
  }
  recordState(itemKey, thumb_state::ready);
  co_return true;
}

void ThumbnailQueue::recordState(const QString& itemKey, const QString& state) {
  pending_.insert(itemKey, state);
  ++done_;
  publishProgress();
  if (pending_.size() >= kFlushCount) {
    auto flushing = flushStates();
  } else if (!flushTimer_.isActive()) {
    flushTimer_ = timers_.singleShot(kFlushDelayMs, [this] { auto flushing = flushStates(); });
  }
}

QCoro::Task<> ThumbnailQueue::flushStates() {
  flushTimer_.cancel();
  if (pending_.isEmpty()) co_return;
  database::ThumbStates states;
  states.reserve(pending_.size());
  for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
    states.emplace_back(it.key(), it.value());
  }
  pending_.clear();
  ++writes_;
  try {
    auto writing = dao_.setThumbStates(states);
    co_await std::move(writing);
    --writes_;
  } catch (...) {
    --writes_;
    logFailure(QStringLiteral("falha ao gravar o estado no banco: "), std::current_exception());
    // Their rows stay "none"; the running pass must not take them again and again.
    for (const auto& [key, state] : states) unwritten_.insert(key);
  }
}

void ThumbnailQueue::publishProgress() {
  progress_.set({static_cast<int>(std::min(done_, total_)), static_cast<int>(total_), running_});
}

QCoro::Task<> ThumbnailQueue::readCounts() {
  auto counting = dao_.thumbnailCounts();
  const database::ThumbnailCounts counts = co_await std::move(counting);
  total_ = counts.total;
  done_ = counts.done;
}

QCoro::Task<> ThumbnailQueue::runBackground(QStringList rootIds) {
  if (running_) {
    rerun_ = true;
    co_return;
  }
  running_ = true;
  ++activePasses_;
  do {
    try {
      auto iteration = runIteration(rootIds);
      co_await std::move(iteration);
    } catch (...) {
      logFailure(QStringLiteral("falha na fila de fundo: "), std::current_exception());
      break;
    }
  } while (rerun_);
  running_ = false;
  auto flushing = flushStates();
  co_await std::move(flushing);
  try {
    auto counting = readCounts();
    co_await std::move(counting);
  } catch (...) {
  }
  publishProgress();
  --activePasses_;
}

QCoro::Task<> ThumbnailQueue::runIteration(QStringList rootIds) {
  rerun_ = false;
  unwritten_.clear();
  auto flushing = flushStates();
  co_await std::move(flushing);
  auto counting = readCounts();
  co_await std::move(counting);
  publishProgress();

  // The batches walk the waiting items in order, each one on from the last row of the one
  // before. Rows that come in or go back to "none" behind that point are left to the next
  // iteration, which every finished scan and every clearing asks for.
  // Items that failed without a state (gone, root away, file missing, an error) are not
  // asked for again in this iteration, should their rows come up again ahead of the walk.
  // Shared with the requests: one that is still out when a batch fails must not write into a
  // set that went with this frame.
  const auto skip = std::make_shared<QSet<QString>>();
  std::optional<database::ThumbnailCursor> after;
  for (;;) {
    skip->unite(unwritten_);
    auto querying = dao_.itemsWithoutThumbnails(rootIds, kBatchSize, after);
    const std::vector<database::LibraryItemRow> rows = co_await std::move(querying);
    if (rows.empty()) break;
    after = database::ThumbnailCursor::of(rows.back());
    QStringList keys;
    for (const database::LibraryItemRow& row : rows) {
      if (!skip->contains(row.id)) keys << row.id;
    }

    std::vector<QCoro::Task<>> requests;
    for (const QString& key : keys) {
      // Thumbnails left from an earlier run need no host call.
      auto checking = cache_.contains(key, kLargeSize);
      if (co_await std::move(checking)) {
        recordState(key, thumb_state::ready);
      } else {
        requests.push_back(requestForPass(key, skip));
      }
    }
    for (QCoro::Task<>& answered : requests) co_await std::move(answered);
    auto batchFlush = flushStates();
    co_await std::move(batchFlush);
  }
}

QCoro::Task<> ThumbnailQueue::requestForPass(QString itemKey, std::shared_ptr<QSet<QString>> skip) {
  auto asking = request(itemKey, false);
  const bool made = co_await std::move(asking);
  if (!made && !pending_.contains(itemKey)) skip->insert(itemKey);
}

QCoro::Task<QByteArray> ThumbnailQueue::thumbnailBytes(QString itemKey, int size) {
  auto reading = cache_.read(itemKey, size);
  QByteArray stored = co_await std::move(reading);
  if (!stored.isNull()) co_return stored;
  auto asking = request(itemKey, true);
  if (!co_await std::move(asking)) co_return QByteArray();
  auto again = cache_.read(itemKey, size);
  QByteArray made = co_await std::move(again);
  co_return made;
}

QCoro::Task<> ThumbnailQueue::evict(QStringList itemKeys) {
  if (itemKeys.isEmpty()) co_return;
  for (const QString& key : itemKeys) {
    ++evictions_[key];
    // A state recorded for the old file would land on the row the scan just wrote.
    pending_.remove(key);
  }
  auto removing = cache_.remove(itemKeys);
  co_await std::move(removing);
}

int ThumbnailQueue::versionOf(const QString& itemKey) const {
  return generation_ + evictions_.value(itemKey, 0);
}

QCoro::Task<> ThumbnailQueue::reset() {
  ++generation_;
  evictions_.clear();
  auto flushing = flushStates();
  co_await std::move(flushing);
  auto clearing = cache_.clear();
  co_await std::move(clearing);
  // States recorded while the flush was writing belong to files the clearing just deleted.
  pending_.clear();
  auto resetting = dao_.resetReadyThumbnails();
  co_await std::move(resetting);
}

}  // namespace vellora::library
