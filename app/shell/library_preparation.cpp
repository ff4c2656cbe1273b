#include "app/shell/library_preparation.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/bounded_calls.h"
#include "app/library/library_index.h"
#include "app/library/library_service.h"
#include "app/shell/start_trace.h"

using namespace Qt::StringLiterals;

namespace vellora::shell {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<> LibraryServicePreparation::setThumbnailLimit(qint64 bytes) {
  auto setting = service_.setThumbnailLimit(bytes);
  co_await std::move(setting);
}

QCoro::Task<> LibraryServicePreparation::start() {
  auto starting = service_.start();
  co_await std::move(starting);
}

QCoro::Task<library::MediaAccess> LibraryIndexSplash::mediaAccess() {
  co_return service_.mediaAccess();
}

QCoro::Task<> LibraryIndexSplash::ready() {
  auto loading = index_.ready();
  co_await std::move(loading);
}

QCoro::Task<> LibraryIndexSplash::firstPage() {
  auto waiting = index_.firstPage();
  co_await std::move(waiting);
}

QCoro::Task<> SplashWarmUp::run() {
  std::optional<library::MediaAccess> access;
  try {
    auto reading = index_.mediaAccess();
    access = co_await std::move(reading);
  } catch (...) {
    core::logLine(u"splash", u"falha ao ler o acesso às fotos: "_s +
                                 core::errorTypeName(std::current_exception()));
  }
  if (!access || !library::isMediaAccessGranted(*access)) co_return;

  // The load runs on after the splash stops waiting; its failure shows in the index's state.
  auto loading = index_.ready();
  Q_UNUSED(loading);

  // The bounded call may outlive this wait; it holds what it needs.
  auto bound = std::make_shared<library::BoundedCalls>(firstPageBoundMs_);
  SplashIndex* index = &index_;
  auto waiting = bound->run(u"firstPage"_s, [index, bound]() {
    return [](SplashIndex* index) -> QCoro::Task<bool> {
      auto page = index->firstPage();
      co_await std::move(page);
      co_return true;
    }(index);
  });
  const std::optional<bool> arrived = co_await std::move(waiting);
  if (!arrived) core::logLine(u"splash", u"a primeira página do índice passou de 1500 ms"_s);
  // Which of the two ended the wait, so that a start-up test can tell them apart.
  startTrace(arrived ? u"splash first page"_s : u"splash bound"_s);
}

void ServiceStart::startServices() {
  if (started_) return;
  started_ = true;
  if (wireBackup_) wireBackup_();
  if (stopUploads_) stopUploadsHandle_ = guard_.addTask(stopUploads_);
  auto starting = startSyncAndBackup();
  Q_UNUSED(starting);  // not awaited: the window opens meanwhile
}

void ServiceStart::dispose() {
  if (stopUploadsHandle_) guard_.removeTask(std::exchange(stopUploadsHandle_, nullptr));
}

QCoro::Task<> ServiceStart::startSyncAndBackup() {
  if (startSync_) {
    auto sync = startSync_();
    co_await std::move(sync);
  }
  if (startCoordinator_) {
    auto coordinator = startCoordinator_();
    co_await std::move(coordinator);
  }
}

namespace {

// Not awaited by anybody: it holds nothing but the task, and its failure can only be logged.
QCoro::Task<> limitThumbnailsInBackground(QCoro::Task<> limiting) {
  try {
    co_await std::move(limiting);
  } catch (...) {
    core::logLine(u"app", u"falha ao preparar a biblioteca: "_s +
                              core::errorTypeName(std::current_exception()));
  }
}

}  // namespace

QCoro::Task<DesktopAppStatus> LibraryPreparation::prepareLibrary(
    QPointer<QObject> root, std::function<void(DesktopAppStatus)> setStatus) {
  std::exception_ptr error;
  try {
    auto readLimit = preferences_.thumbnailCacheLimitMb();
    const int megabytes = co_await std::move(readLimit);
    // The cache keeps the limit at once; its first listing of the folder and the trim run on its
    // own worker, and whatever reads the cache waits for them there, not the start.
    auto limiting = library_.setThumbnailLimit(qint64(megabytes) * 1'000'000);
    auto limitingOn = limitThumbnailsInBackground(std::move(limiting));
    Q_UNUSED(limitingOn);
    auto starting = library_.start();
    co_await std::move(starting);
    auto warming = splash_.run();
    co_await std::move(warming);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    core::logLine(u"app", u"falha ao preparar a biblioteca: "_s + core::errorTypeName(error));
  } else {
    services_.startServices();
  }
  const DesktopAppStatus status = error ? DesktopAppStatus::failed : DesktopAppStatus::ready;
  if (root && setStatus) setStatus(status);
  co_return status;
}

}  // namespace vellora::shell
