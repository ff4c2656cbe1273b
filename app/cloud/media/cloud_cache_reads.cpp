#include "app/cloud/media/cloud_cache_reads.h"

#include "app/cloud/media/cloud_cache_files.h"
#include "app/core/ui_thread.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace vellora::cloud {

// Suspends a reader until its batch has been read; it finds its bytes at its place.
struct CloudCacheReads::Parked {
  std::shared_ptr<Batch> batch;
  std::size_t index;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { batch->requests[index].waiter = handle; }
  void await_resume() const noexcept {}
};

CloudCacheReads::CloudCacheReads(QThreadPool& workers) : workers_(workers) {}

CloudCacheReads::~CloudCacheReads() {
  if (open_) submit();
}

QCoro::Task<std::optional<QByteArray>> CloudCacheReads::read(QString path, qint64 ms) {
  core::assertUiThread("CloudCacheReads::read");
  if (!open_) {
    open_ = std::make_shared<Batch>();
    QMetaObject::invokeMethod(
        turn_.get(), [this] { submit(); }, Qt::QueuedConnection);
  }
  const std::shared_ptr<Batch> batch = open_;
  const std::size_t index = batch->requests.size();
  batch->requests.push_back({std::move(path), ms, std::nullopt, {}});
  Parked parked{batch, index};
  co_await parked;
  std::optional<QByteArray> bytes = std::move(batch->requests[index].bytes);
  co_return bytes;
}

void CloudCacheReads::submit() {
  std::shared_ptr<Batch> batch = std::exchange(open_, nullptr);
  if (!batch) return;
  // One job per worker at most, each with its own run of the requests: the disk sees the reads
  // side by side, the UI thread a handful of hand-overs.
  const std::size_t count = batch->requests.size();
  const std::size_t jobs = std::min<std::size_t>(count, std::max(1, workers_.maxThreadCount()));
  for (std::size_t job = 0; job < jobs; ++job) {
    const std::size_t begin = count * job / jobs;
    const std::size_t end = count * (job + 1) / jobs;
    // Made here, so the callers resume on this (the UI) thread.
    QPointer<QObject> back = new QObject();
    workers_.start([batch, begin, end, back] {
      for (std::size_t i = begin; i < end; ++i) {
        Request& request = batch->requests[i];
        request.bytes = readCloudCacheFile(request.path);
        if (request.bytes) setCloudCacheFileTime(request.path, request.ms);
      }
      QMetaObject::invokeMethod(
          back,
          [batch, begin, end, back] {
            back->deleteLater();
            for (std::size_t i = begin; i < end; ++i) batch->requests[i].waiter.resume();
          },
          Qt::QueuedConnection);
    });
  }
}

}  // namespace vellora::cloud
