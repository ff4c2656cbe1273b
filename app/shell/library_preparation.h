#pragma once

#include "app/core/enum_text.h"
#include "app/library/media_enums.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/window_close_guard.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vellora::library {
class LibraryIndex;
class LibraryService;
}  // namespace vellora::library

namespace vellora::shell {

// What the root view shows: a loading screen, the library window, or an error with a retry.
VELLORA_ENUM(DesktopAppStatus, preparing, ready, failed)

// What the preparation drives of the library.
class PreparationLibrary {
 public:
  virtual ~PreparationLibrary() = default;
  virtual QCoro::Task<> setThumbnailLimit(qint64 bytes) = 0;
  // Starts the library once per process; later calls do nothing.
  virtual QCoro::Task<> start() = 0;
};

// What the splash waits on: whether the photos may be read, the index's first load (shared by
// every caller) and its first published page.
class SplashIndex {
 public:
  virtual ~SplashIndex() = default;
  virtual QCoro::Task<library::MediaAccess> mediaAccess() = 0;
  virtual QCoro::Task<> ready() = 0;
  virtual QCoro::Task<> firstPage() = 0;
};

// The app's library service in that role; it must outlive the adapter.
class LibraryServicePreparation final : public PreparationLibrary {
 public:
  explicit LibraryServicePreparation(library::LibraryService& service) : service_(service) {}
  QCoro::Task<> setThumbnailLimit(qint64 bytes) override;
  QCoro::Task<> start() override;

 private:
  library::LibraryService& service_;
};

// The app's library service and index in that role; both must outlive the adapter.
class LibraryIndexSplash final : public SplashIndex {
 public:
  LibraryIndexSplash(library::LibraryService& service, library::LibraryIndex& index)
      : service_(service), index_(index) {}
  QCoro::Task<library::MediaAccess> mediaAccess() override;
  QCoro::Task<> ready() override;
  QCoro::Task<> firstPage() override;

 private:
  library::LibraryService& service_;
  library::LibraryIndex& index_;
};

// Gives the library index a short head start so that the library window does not open empty:
// starts its first load and waits for its first page for at most `firstPageBoundMs`; the load
// goes on after that. UI thread; the index must outlive the load it starts.
class SplashWarmUp {
 public:
  static constexpr qint64 kFirstPageBoundMs = 1500;

  explicit SplashWarmUp(SplashIndex& index, qint64 firstPageBoundMs = kFirstPageBoundMs)
      : index_(index), firstPageBoundMs_(firstPageBoundMs) {}

  // Fails only when the index's load fails unexpectedly.
  QCoro::Task<> run();

 private:
  SplashIndex& index_;
  qint64 firstPageBoundMs_;
};

// The services started once the library is prepared, once per process: the backup wiring, the
// stop-uploads task of the close guard, then the sync service's start followed by the backup
// coordinator's, not awaited. The guard must outlive it. UI thread only.
class ServiceStart {
 public:
  using Start = std::function<QCoro::Task<>()>;

  ServiceStart(std::function<void()> wireBackup, WindowCloseGuard& guard,
               WindowCloseGuard::Task stopUploads, Start startSync, Start startCoordinator)
      : wireBackup_(std::move(wireBackup)),
        guard_(guard),
        stopUploads_(std::move(stopUploads)),
        startSync_(std::move(startSync)),
        startCoordinator_(std::move(startCoordinator)) {}
  ServiceStart(const ServiceStart&) = delete;
  ServiceStart& operator=(const ServiceStart&) = delete;

  void startServices();
  bool started() const { return started_; }
  // Removes the stop-uploads task (the root view's disposal).
  void dispose();

 private:
  QCoro::Task<> startSyncAndBackup();

  std::function<void()> wireBackup_;
  WindowCloseGuard& guard_;
  WindowCloseGuard::Task stopUploads_;
  WindowCloseGuard::TaskHandle stopUploadsHandle_;
  Start startSync_;
  Start startCoordinator_;
  bool started_ = false;
};

// Prepares the library behind the loading screen: the thumbnail cache limit, the library's
// start and the splash. A failure is logged ("app: falha ao preparar a biblioteca: …") and
// answers failed, and the services are not started; a retry runs it again. Collaborators must
// outlive it. UI thread only.
class LibraryPreparation {
 public:
  LibraryPreparation(DesktopPreferences& preferences, PreparationLibrary& library,
                     SplashWarmUp& splash, ServiceStart& services)
      : preferences_(preferences), library_(library), splash_(splash), services_(services) {}

  // Never fails. The status is handed to setStatus only while `root` still exists.
  QCoro::Task<DesktopAppStatus> prepareLibrary(QPointer<QObject> root,
                                               std::function<void(DesktopAppStatus)> setStatus);

 private:
  DesktopPreferences& preferences_;
  PreparationLibrary& library_;
  SplashWarmUp& splash_;
  ServiceStart& services_;
};

}  // namespace vellora::shell
