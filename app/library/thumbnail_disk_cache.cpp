/*
 * Lets the UI thread await the blocking store by handing each operation to one serial worker. Jobs
 * capture the store's raw pointer, never the cache itself; the worker is destroyed before the
 * store, so queued jobs still find it. Stored writes and read hits start a one-shot timer that
 * saves the index, so a burst of use costs one save.
 */
#include "app/library/thumbnail_disk_cache.h"

#include <QStandardPaths>

#include <mutex>
#include <stdexcept>
#include <utility>

namespace vellora::library {

namespace {

// A function-local static is built on first use, so the hook can be set however early the caller
// runs.
std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

ThumbnailFolderHook& hookSlot() {
  static ThumbnailFolderHook hook;
  return hook;
}

}  // namespace

void setThumbnailFolderHook(ThumbnailFolderHook hook) {
  std::lock_guard lock(hookMutex());
  hookSlot() = std::move(hook);
}

// Hands out a copy, so the hook can be run without holding the lock.
ThumbnailFolderHook thumbnailFolderHook() {
  std::lock_guard lock(hookMutex());
  return hookSlot();
}

QString platformThumbnailFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (base.isEmpty()) throw std::runtime_error("no application cache folder");
  return base + QStringLiteral("/thumbs");
}

ThumbnailDiskCache::ThumbnailDiskCache(core::Clock& clock)
    : clock_(clock),
      store_(std::make_unique<ThumbnailCacheStore>(thumbnailFolderHook(), kDefaultLimitBytes)),
      files_(QStringLiteral("thumbnail cache")) {
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(kSaveDelayMs);
  QObject::connect(&saveTimer_, &QTimer::timeout, [this] { saveLater(); });
}

ThumbnailDiskCache::~ThumbnailDiskCache() = default;

void ThumbnailDiskCache::startSaveTimer() {
  // A running timer is not restarted, or steady use would keep putting the save off. Changes at 0
  // s and 50 s are both saved at about 60 s.
  if (!saveTimer_.isActive()) saveTimer_.start();
}

void ThumbnailDiskCache::saveLater() {
  saveTimer_.stop();
  files_.post([store = store_.get()] { store->saveIndex(); });
}

QCoro::Task<bool> ThumbnailDiskCache::contains(QString key, int size) {
  auto checking = files_.run(
      [store = store_.get(), key = std::move(key), size] { return store->contains(key, size); });
  co_return co_await std::move(checking);
}

QCoro::Task<> ThumbnailDiskCache::write(QString key, int size, QByteArray bytes) {
  auto writing =
      files_.run([store = store_.get(), key = std::move(key), size, bytes = std::move(bytes),
                  now = nowMs()] { return store->write(key, size, bytes, now); });
  if (co_await std::move(writing)) startSaveTimer();
}

QCoro::Task<QByteArray> ThumbnailDiskCache::read(QString key, int size) {
  auto reading = files_.run([store = store_.get(), key = std::move(key), size, now = nowMs()] {
    return store->read(key, size, now);
  });
  QByteArray bytes = co_await std::move(reading);
  // A hit changed a last-use time, which has to reach index.json too; a null array is a miss.
  if (!bytes.isNull()) startSaveTimer();
  co_return bytes;
}

QCoro::Task<> ThumbnailDiskCache::remove(QStringList keys) {
  auto removing =
      files_.run([store = store_.get(), keys = std::move(keys)] { store->remove(keys); });
  co_await std::move(removing);
}

QCoro::Task<> ThumbnailDiskCache::clear() {
  // The clearing saves the empty index itself.
  saveTimer_.stop();
  auto clearing = files_.run([store = store_.get()] { store->clear(); });
  co_await std::move(clearing);
}

QCoro::Task<> ThumbnailDiskCache::setLimit(qint64 bytes) {
  // Zero and negative limits are ignored, and an unchanged one queues no work.
  if (bytes <= 0 || bytes == limit_) co_return;
  limit_ = bytes;
  auto setting = files_.run([store = store_.get(), bytes] { return store->setLimit(bytes); });
  // The app's start does not wait for this (the first listing of a large folder is slow), so
  // the cache may be gone by the time it ends.
  const std::weak_ptr<bool> alive = alive_;
  const bool saved = co_await std::move(setting);
  // The weak pointer lives in the coroutine, so testing it does not touch a cache that may be
  // gone; saveTimer_ is reached only if the cache still exists.
  if (saved && alive.lock()) saveTimer_.stop();
}

QCoro::Task<qint64> ThumbnailDiskCache::totalBytes() {
  auto totalling = files_.run([store = store_.get()] { return store->totalBytes(); });
  co_return co_await std::move(totalling);
}

QCoro::Task<> ThumbnailDiskCache::saveIndex() {
  // This save covers what the pending timer would have written.
  saveTimer_.stop();
  auto saving = files_.run([store = store_.get()] { store->saveIndex(); });
  co_await std::move(saving);
}

}  // namespace vellora::library
