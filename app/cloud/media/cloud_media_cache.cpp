/*
 * Answers requests for cloud images from files on disk and, on a miss, from the object reader,
 * keeping what it fetched. displayImage and thumbnail choose the object and its size bound, load
 * joins requests for the same key, and fetch tries the disk before the network. New files are
 * written as ".part" under writeChain_, then settle renames them, updates totals_ and has a folder
 * over its budget trimmed. The shared alive_ flag and generation_ let a resumed coroutine notice
 * that the cache was destroyed or cleared while it waited.
 */
#include "app/cloud/media/cloud_media_cache.h"

#include "app/backup/catalog/catalog_keys.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

namespace vellora::cloud {

using backup::MediaObjectKind;

namespace {

const QString kCloudCacheArea = QStringLiteral("nuvem");

// A detached step: it goes on after the caller returns and reports its own failures.
void startCloudCacheStep(QCoro::Task<> task) {
  // A QCoro task starts running when called and is not cancelled when its handle goes, so dropping
  // it here leaves the work going.
  Q_UNUSED(task);
}

QString defaultCloudCacheLocation() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

}  // namespace

CloudMediaCache::CloudMediaCache(CloudMediaRecords& records, CloudObjectReader& reader,
                                 const core::Clock& clock, QThreadPool& workers,
                                 CloudMediaCacheConfig config)
    : records_(records),
      reader_(reader),
      clock_(clock),
      workers_(workers),
      config_(std::move(config)),
      reads_(workers) {
  if (!config_.cacheLocation) config_.cacheLocation = defaultCloudCacheLocation;
}

// Coroutines still waiting hold their own share of the flag and read it on resuming, since the
// members may be gone by then.
CloudMediaCache::~CloudMediaCache() {
  *alive_ = false;
}

QString CloudMediaCache::cacheDir() {
  // Worked out on first use and kept until clear() resets it. An empty location gives an empty
  // folder, which turns the disk cache off: fetch then goes straight to the reader and stores
  // nothing.
  if (!base_) base_ = config_.cacheLocation();
  return base_->isEmpty() ? QString() : *base_ + QStringLiteral("/cloud");
}

QString CloudMediaCache::folderOf(const QString& code) {
  const QString dir = cacheDir();
  return dir.isEmpty() ? QString() : dir + u'/' + code;
}

// Every kind but the thumbnail falls under the screen budget; originals shown large count there
// too, as they are cached under the screen code.
qint64 CloudMediaCache::limitOf(const QString& code) const {
  return code == backup::objectCode(MediaObjectKind::thumbnail) ? config_.thumbnailBudget
                                                                : config_.screenBudget;
}

QCoro::Task<std::optional<QByteArray>> CloudMediaCache::displayImage(QString contentId) {
  core::assertUiThread("CloudMediaCache::displayImage");
  auto finding = records_.mediaRecord(contentId);
  const std::optional<database::CatalogMedia> record = co_await finding;
  if (!record) co_return std::nullopt;
  if (record->kind == database::CloudMediaKind::video) {
    auto loading = thumbnail(contentId);
    std::optional<QByteArray> bytes = co_await loading;
    co_return bytes;
  }
  const bool hasScreen = record->screen.has_value();
  // The body is never read past the size the record gives for the object it names.
  const qint64 bound = hasScreen ? *record->screen : record->size;
  // The cache kind stays screen even when the original stands in. A photo of 5,000,000 bytes
  // without a screen object is fetched as the original, bounded by 5,000,000, and filed as screen,
  // so the next call looks for it there.
  auto loading = load(MediaObjectKind::screen, contentId,
                      hasScreen ? MediaObjectKind::screen : MediaObjectKind::original, bound);
  std::optional<QByteArray> bytes = co_await loading;
  co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> CloudMediaCache::thumbnail(QString contentId) {
  core::assertUiThread("CloudMediaCache::thumbnail");
  auto finding = records_.mediaRecord(contentId);
  const std::optional<database::CatalogMedia> record = co_await finding;
  // Without a record the thumbnail is still tried, under a fixed limit, unlike displayImage, which
  // gives up.
  const qint64 bound = record && record->thumb ? *record->thumb : kUnrecordedObjectLimit;
  auto loading = load(MediaObjectKind::thumbnail, contentId, MediaObjectKind::thumbnail, bound);
  std::optional<QByteArray> bytes = co_await loading;
  co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> CloudMediaCache::load(MediaObjectKind cacheKind,
                                                             QString contentId,
                                                             MediaObjectKind objectKind,
                                                             qint64 maxBytes) {
  core::assertUiThread("CloudMediaCache::load");
  // The id becomes a file name and part of the key, so anything not shaped like one is turned away
  // before it reaches a path.
  if (!backup::isContentId(contentId)) co_return std::nullopt;
  // The cache kind is part of the key, so the thumbnail and the screen image of one item load side
  // by side.
  const QString key = backup::objectCode(cacheKind) + u'/' + contentId;
  std::shared_ptr<core::SharedLoad<std::optional<QByteArray>>> flight = inFlight_.value(key);
  if (!flight) {
    flight = std::make_shared<core::SharedLoad<std::optional<QByteArray>>>();
    inFlight_.insert(key, flight);
  }
  const std::shared_ptr<bool> alive = alive_;
  auto running = flight->run([this, cacheKind, contentId, objectKind, maxBytes] {
    return fetch(cacheKind, contentId, objectKind, maxBytes);
  });
  std::optional<QByteArray> bytes;
  std::exception_ptr error;
  try {
    bytes = co_await running;
  } catch (...) {
    // Held back so that the flight leaves the map after a failure too, and a later request starts
    // anew.
    error = std::current_exception();
  }
  // alive is tested first because inFlight_ is a member. The comparison keeps a late waiter from
  // removing a newer flight under the same key.
  if (*alive && !flight->inFlight() && inFlight_.value(key) == flight) inFlight_.remove(key);
  if (error) std::rethrow_exception(error);
  co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> CloudMediaCache::fetch(MediaObjectKind cacheKind,
                                                              QString contentId,
                                                              MediaObjectKind objectKind,
                                                              qint64 maxBytes) {
  const std::shared_ptr<bool> alive = alive_;
  const QString code = backup::objectCode(cacheKind);
  const QString folder = folderOf(code);
  const QString file = folder.isEmpty() ? QString() : folder + u'/' + contentId;
  // Taken before anything suspends, so it marks when the fetch began. The sequence orders fetches
  // that fall within one millisecond.
  const CloudAccessStamp stamp{clock_.now().toMSecsSinceEpoch(), ++accessSequence_};
  if (!file.isEmpty()) {
    // A hit sets the file's time in the same job that read it; a screen's tiles share a job.
    auto reading = reads_.read(file, stamp.ms);
    std::optional<QByteArray> cached = co_await reading;
    if (!*alive) co_return std::nullopt;
    if (cached) {
      touch(file, stamp);
      co_return cached;
    }
  }
  // Taken after the miss: a clear() from here on changes generation_, and the bytes then go to the
  // caller without being kept.
  const qint64 generation = generation_;
  // Only an original with a place on disk is streamed; with no cache folder even an original is
  // read into memory below.
  if (objectKind == MediaObjectKind::original && !file.isEmpty()) {
    auto streaming = fetchStreamed(code, file, contentId, maxBytes, generation, stamp);
    std::optional<QByteArray> bytes = co_await streaming;
    co_return bytes;
  }
  auto reading = reader_.read(objectKind, contentId, maxBytes);
  std::optional<QByteArray> bytes = co_await reading;
  if (!bytes) co_return std::nullopt;
  // A body of exactly maxBytes passes; one byte more is refused before it can be cached.
  if (bytes->size() > maxBytes) throw CloudObjectTooLarge();
  if (*alive && generation == generation_ && !file.isEmpty()) {
    // Not awaited, so the image is returned without waiting for the disk or for other writers.
    startCloudCacheStep(store(code, file, *bytes, generation, stamp));
  }
  co_return bytes;
}

// An original shown large goes straight from the network into its ".part" file, on the write
// chain like any store (a trim never overlaps it), and is read back once complete.
QCoro::Task<std::optional<QByteArray>> CloudMediaCache::fetchStreamed(QString code, QString file,
                                                                      QString contentId,
                                                                      qint64 maxBytes,
                                                                      qint64 generation,
                                                                      CloudAccessStamp stamp) {
  const std::shared_ptr<bool> alive = alive_;
  auto locking = writeChain_.lock();
  // Held until the coroutine ends, so download, rename and trim run as one step against other
  // writers.
  core::AsyncMutex::Lock lock = co_await locking;
  if (!*alive) co_return std::nullopt;
  // The folder is measured before the new file is in it; a later scan would count that file once
  // and settle would add it again.
  auto scanning = scan(code);
  co_await scanning;
  const QString base = *base_;
  const QString folder = folderOf(code);
  const QString part = file + QStringLiteral(".part");
  auto making = core::runIn(&workers_, [base, folder] { makeCloudCacheFolder(base, folder); });
  co_await making;
  std::optional<QByteArray> bytes;
  std::exception_ptr failure;
  try {
    auto downloading = reader_.readInto(MediaObjectKind::original, contentId, maxBytes, part);
    const bool found = co_await downloading;
    if (found) {
      auto reading = core::runIn(&workers_, [part] { return readCloudCacheFile(part); });
      bytes = co_await reading;
      // Tells a file that arrived but cannot be read from an object that is absent, which returns
      // none.
      if (!bytes) throw CloudCacheFileError("the downloaded file cannot be read");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    auto removing = core::runIn(&workers_, [part] { removeCloudCacheFile(part); });
    co_await removing;
    std::rethrow_exception(failure);
  }
  if (!*alive) co_return bytes;
  // After a clear() the caller still gets the image, but the part file is dropped and never takes
  // its place in the cache.
  if (!bytes || generation != generation_) {
    auto removing = core::runIn(&workers_, [part] { removeCloudCacheFile(part); });
    co_await removing;
    co_return bytes;
  }
  // The bytes are already in hand, so a failed rename or trim is only logged.
  try {
    auto settling = settle(code, file, bytes->size(), stamp);
    co_await settling;
  } catch (const std::exception& e) {
    core::logLine(kCloudCacheArea, kWriteFailed + core::errorTypeName(e));
  }
  co_return bytes;
}

QCoro::Task<> CloudMediaCache::store(QString code, QString file, QByteArray bytes,
                                     qint64 generation, CloudAccessStamp stamp) {
  const std::shared_ptr<bool> alive = alive_;
  auto locking = writeChain_.lock();
  core::AsyncMutex::Lock lock = co_await locking;
  if (!*alive) co_return;
  // The caller does not await this step, so an error has to end here as a log line.
  try {
    auto scanning = scan(code);
    co_await scanning;
    // A clear() while this waited for the lock or the scan cancels the write; no part file exists
    // yet, so there is nothing to remove.
    if (!*alive || generation != generation_) co_return;
    const QString base = *base_;
    const QString folder = folderOf(code);
    const QString part = file + QStringLiteral(".part");
    auto writing = core::runIn(&workers_, [base, folder, part, bytes] {
      makeCloudCacheFolder(base, folder);
      writeCloudCachePart(part, bytes);
    });
    co_await writing;
    if (!*alive) co_return;
    // Tested again because clear() may have run during the write, and this time there is a part
    // file to take away.
    if (generation != generation_) {
      auto removing = core::runIn(&workers_, [part] { removeCloudCacheFile(part); });
      co_await removing;
      co_return;
    }
    auto settling = settle(code, file, bytes.size(), stamp);
    co_await settling;
  } catch (const std::exception& e) {
    if (*alive) core::logLine(kCloudCacheArea, kWriteFailed + core::errorTypeName(e));
  }
}

// Steps 6 to 9 of a store: the ".part" file takes the place of the file, the total counts the
// difference and a folder over its budget is trimmed. Runs on the write chain.
QCoro::Task<> CloudMediaCache::settle(QString code, QString file, qint64 bytes,
                                      CloudAccessStamp stamp) {
  const std::shared_ptr<bool> alive = alive_;
  const QString part = file + QStringLiteral(".part");
  auto renaming = core::runIn(
      &workers_, [part, file, ms = stamp.ms] { return replaceCloudCacheFile(part, file, ms); });
  const qint64 previous = co_await renaming;
  if (!*alive) co_return;
  touch(file, stamp);
  // Replacing a file counts only the difference: with a total of 900, a new file of 300 over one
  // of 200 gives 1000.
  totals_[code] = totals_.value(code) + bytes - previous;
  const qint64 limit = limitOf(code);
  if (totals_.value(code) > limit) {
    auto trimming = trim(code, limit);
    co_await trimming;
  }
}

QCoro::Task<> CloudMediaCache::trim(QString code, qint64 limit) {
  const std::shared_ptr<bool> alive = alive_;
  const QString folder = folderOf(code);
  // Aims at nine tenths of the budget, so the next small store does not trim again at once: a
  // limit of 1000 gives a target of 900.
  const auto target = qint64(std::llround(double(limit) * 0.9));
  QHash<QString, CloudAccessStamp> stamps;
  // The closing slash keeps out a folder whose name merely begins the same. The stamps are copied
  // because the worker must not read the map the UI thread changes.
  const QString prefix = folder + u'/';
  for (auto it = accessStamps_.cbegin(); it != accessStamps_.cend(); ++it) {
    if (it.key().startsWith(prefix)) stamps.insert(it.key(), it.value());
  }
  auto trimming =
      core::runIn(&workers_, [folder, stamps, target]() -> std::optional<CloudCacheTrim> {
        if (!QFileInfo(folder).isDir()) return std::nullopt;
        return trimCloudCacheFolder(folder, stamps, target);
      });
  const std::optional<CloudCacheTrim> trimmed = co_await trimming;
  if (!*alive || !trimmed) co_return;
  for (const QString& path : trimmed->deleted) accessStamps_.remove(path);
  // The trim's own count replaces the running sum, so earlier drift does not carry on.
  totals_[code] = trimmed->total;
}

QCoro::Task<> CloudMediaCache::scan(QString code) {
  // One completed scan per folder lasts until the next clear(); after it settle and trim keep the
  // total current.
  if (scanned_.value(code)) co_return;
  std::shared_ptr<core::SharedLoad<bool>> scanning = usageScans_.value(code);
  if (!scanning) {
    scanning = std::make_shared<core::SharedLoad<bool>>();
    usageScans_.insert(code, scanning);
  }
  const std::shared_ptr<bool> alive = alive_;
  const QString folder = folderOf(code);
  auto running = scanning->run([this, alive, code, folder]() -> QCoro::Task<bool> {
    const qint64 generation = generation_;
    auto summing = core::runIn(&workers_, [folder] {
      return folder.isEmpty() ? qint64(0) : scanCloudCacheFolder(folder);
    });
    const qint64 total = co_await summing;
    // A scan that a clear overtook counts nothing: the next one starts afresh.
    if (*alive && generation == generation_) {
      totals_[code] = total;
      scanned_[code] = true;
    }
    co_return true;
  });
  co_await running;
}

// The file's time is set by whoever wrote or read it, on the worker; here only the stamp.
void CloudMediaCache::touch(const QString& file, CloudAccessStamp stamp) {
  const auto entry = accessStamps_.constFind(file);
  // Loads can finish out of order: if request 8 has stamped the file, request 7 leaves that stamp
  // as it is.
  if (entry == accessStamps_.cend() || stamp.sequence > entry->sequence) {
    accessStamps_.insert(file, stamp);
  }
}

QCoro::Task<qint64> CloudMediaCache::diskUsage(MediaObjectKind kind) {
  core::assertUiThread("CloudMediaCache::diskUsage");
  const QString code = backup::objectCode(kind);
  auto scanning = scan(code);
  co_await scanning;
  co_return totals_.value(code);
}

QCoro::Task<qint64> CloudMediaCache::totalBytes() {
  auto thumbnails = diskUsage(MediaObjectKind::thumbnail);
  co_await thumbnails;
  auto screens = diskUsage(MediaObjectKind::screen);
  co_await screens;
  // Both totals are read after the second await, so a thumbnail stored during the screen scan is
  // counted too.
  co_return totals_.value(backup::objectCode(MediaObjectKind::thumbnail)) +
      totals_.value(backup::objectCode(MediaObjectKind::screen));
}

// Gets the lock only when no writer holds it, and releases it on return.
QCoro::Task<> CloudMediaCache::writesDone() {
  auto locking = writeChain_.lock();
  core::AsyncMutex::Lock lock = co_await locking;
}

QCoro::Task<> CloudMediaCache::clear() {
  core::assertUiThread("CloudMediaCache::clear");
  // Moved on before the first suspension, so loads and scans already under way see the change when
  // they resume.
  ++generation_;
  base_.reset();
  const QString dir = cacheDir();
  totals_.clear();
  // A scan under way is forgotten as well, so a caller after the clear starts its own instead of
  // joining a sum of the old files.
  usageScans_.clear();
  scanned_.clear();
  accessStamps_.clear();
  if (dir.isEmpty()) co_return;
  const std::shared_ptr<bool> alive = alive_;
  try {
    auto removing = core::runIn(&workers_, [dir] { removeCloudCacheTree(dir); });
    co_await removing;
  } catch (const std::exception& e) {
    // A failed removal is logged and not passed up; the bookkeeping above has been emptied all the
    // same.
    if (*alive) core::logLine(kCloudCacheArea, kClearFailed + core::errorTypeName(e));
  }
}

}  // namespace vellora::cloud
