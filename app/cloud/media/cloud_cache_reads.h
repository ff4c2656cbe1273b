#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::cloud {

// The cloud media cache's reads of its own files. The reads asked for in one turn of the UI
// thread's event loop (a screen of tiles) go to the pool as one job and come back with one
// wake-up: the UI thread hands over a screenful at the cost of one tile, instead of waking a
// worker and being woken once per tile. A read that finds its file also sets the file's time.
//
// The pool must outlive it; reads still queued when it goes are handed over at once, so
// every caller is resumed. UI thread only.
class CloudCacheReads {
 public:
  explicit CloudCacheReads(QThreadPool& workers);
  ~CloudCacheReads();
  CloudCacheReads(const CloudCacheReads&) = delete;
  CloudCacheReads& operator=(const CloudCacheReads&) = delete;

  // All the bytes of the file, or none when it is missing or cannot be read; a file read gets
  // its modification time set to `ms` (epoch milliseconds) in the same job.
  QCoro::Task<std::optional<QByteArray>> read(QString path, qint64 ms);

 private:
  struct Request {
    QString path;
    qint64 ms = 0;
    std::optional<QByteArray> bytes;
    std::coroutine_handle<> waiter;
  };
  struct Batch {
    std::vector<Request> requests;
  };
  struct Parked;

  // Hands the batch being collected to the pool.
  void submit();

  QThreadPool& workers_;
  std::shared_ptr<Batch> open_;
  // The queued hand-over of this turn's batch is dropped with it.
  std::unique_ptr<QObject> turn_ = std::make_unique<QObject>();
};

}  // namespace vellora::cloud
