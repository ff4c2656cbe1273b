/*
 * Looks up the root's shared services in the container on first use, keeps the handles for later
 * calls, and runs the one-time preparation of the library. prepareLibrary() builds a Preparation
 * once and hands a shared copy to runPreparation(), whose coroutine keeps it alive across its
 * waits. servicesStarted(), resumeServices() and disposeServices() act on that same Preparation
 * and have nothing to act on before it exists. createLibraryWindow() stands apart: it makes a set
 * of services per window and ties their life to that window.
 */
#include "app/shell/app_root_services.h"

#include "app/backup/cloud_check/cloud_check_watcher.h"
#include "app/backup/coordinator/backup_coordinator.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/qf/system_color_scheme.h"
#include "app/library/departure_recorder.h"
#include "app/library/library_index.h"
#include "app/library/library_service.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/app_clock.h"
#include "app/shell/app_root_homes.h"
#include "app/shell/app_settings_holder.h"
#include "app/shell/backup_services.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/service_keys.h"
#include "app/shell/start_trace.h"
#include "app/shell/stop_uploads_task.h"
#include "app/shell/synced_settings.h"
#include "app/shell/video_backend.h"
#include "app/shell/window/container_window_services.h"
#include "app/shell/window/library_window.h"
#include "app/shell/window/window_inspector_part.h"
#include "app/shell/window/window_viewer_part.h"
#include "app/shell/window_layout_preferences.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_service.h"
#include "app/views/hidden/idle_timer.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace vellora::shell {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

// Everything the preparation and the service start use, held together so that a preparation
// still running when the root goes keeps what it refers to.
struct ContainerAppRootServices::Preparation {
  // Order matters: members are destroyed from last to first, and later ones are built on
  // dereferenced earlier ones. preparation goes first, then serviceStart, and the guard, splash
  // and library go after them. A new member belongs below whatever it points to.
  std::shared_ptr<DesktopPreferences> desktopPreferences;
  std::shared_ptr<library::LibraryService> library;
  std::shared_ptr<WindowCloseGuard> guard;
  std::shared_ptr<sync::SyncService> sync;
  std::shared_ptr<backup::BackupCoordinator> coordinator;
  std::unique_ptr<LibraryServicePreparation> libraryPreparation;
  std::shared_ptr<SplashWarmUp> splash;
  std::unique_ptr<ServiceStart> serviceStart;
  std::unique_ptr<LibraryPreparation> preparation;
};

namespace {

std::shared_ptr<ContainerAppRootServices::Preparation> makePreparation(
    core::Container& c, std::shared_ptr<WindowCloseGuard> guard) {
  auto p = std::make_shared<ContainerAppRootServices::Preparation>();
  p->desktopPreferences = c.get(keys::DesktopPreferences);
  p->library = c.get(keys::LibraryController);
  p->guard = std::move(guard);
  p->sync = c.get(keys::SyncService);
  p->coordinator = c.get(keys::BackupCoordinator);
  p->libraryPreparation = std::make_unique<LibraryServicePreparation>(*p->library);
  p->splash = c.get(keys::SplashWarmUp);

  auto engine = c.get(keys::BackupEngine);
  auto libraryDb = c.get(keys::LibraryIndexDatabase);
  auto wakeUp = c.get(keys::BackupWakeUpScheduler);
  auto uploads = c.get(keys::UploadHttpClient);
  auto cloudCheck = c.get(keys::CloudCheckWatcher);
  // Separate handles for the closures to capture. Capturing p instead would form a ring, with p
  // owning serviceStart, serviceStart the closure and the closure p, and none of it would be
  // freed.
  std::shared_ptr<library::LibraryService> library = p->library;
  std::shared_ptr<backup::BackupCoordinator> coordinator = p->coordinator;
  std::shared_ptr<sync::SyncService> sync = p->sync;
  auto wireBackup = [engine, wakeUp, library, libraryDb, coordinator, cloudCheck] {
    // The engine gets its library and database before the cloud check starts and before a wake-up
    // can ask for a cycle, so a cycle begun by the callback finds the engine wired.
    wireBackupEngine(*engine, library, libraryDb);
    cloudCheck->start();
    wakeUp->setCallback([coordinator] {
      auto running = coordinator->runCycles();
      Q_UNUSED(running);
    });
  };
  // The close task: the transfers in flight are cancelled, then the running cycle is awaited.
  auto stopUploads = [uploads, engine]() -> QCoro::Task<bool> {
    auto stopping = stopUploadsBeforeClose([engine] { return engine->state().running; },
                                           [uploads, engine]() -> QCoro::Task<> {
                                             // Resetting the client first ends the transfers, so
                                             // stopAndWait() need not sit through a long upload
                                             // before the cycle can finish.
                                             uploads->reset();
                                             auto ended = engine->stopAndWait();
                                             co_await std::move(ended);
                                           });
    const bool answer = co_await std::move(stopping);
    co_return answer;
  };
  auto startCoordinator = [coordinator]() -> QCoro::Task<> {
    // The run handle stays in this coroutine's frame for the whole wait. The captured coordinator
    // lives in the closure instead, so the closure has to outlast the task it returns.
    const core::SharedRun<> started = coordinator->startBackupOnce();
    auto waiting = started.wait();
    co_await std::move(waiting);
  };
  p->serviceStart = std::make_unique<ServiceStart>(
      std::move(wireBackup), *p->guard, std::move(stopUploads),
      [sync] { return sync->startSyncOnce(); }, std::move(startCoordinator));
  p->preparation = std::make_unique<LibraryPreparation>(
      *p->desktopPreferences, *p->libraryPreparation, *p->splash, *p->serviceStart);
  return p;
}

// With VELLORA_APP_CLOSE_WHEN_IDLE=1 (tests and benchmarks): closes the window once the library
// has nothing left to scan, index or make thumbnails of.
QCoro::Task<> closeWhenIdle(core::Container& container, QPointer<QObject> root) {
  auto service = container.get(keys::LibraryService);
  auto index = container.get(keys::LibraryIndex);
  auto thumbnails = container.get(keys::ThumbnailQueue);
  // Idle across several looks in a row, so work that one step queues for the next counts.
  int quietLooks = 0;
  // Five quiet looks 100 ms apart mean about half a second without work. Four quiet looks and then
  // a busy one set the count back to 0, and five more are needed.
  while (quietLooks < 5) {
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(100);
    co_await tick;
    // The root can be destroyed during the tick; the QPointer then reads null and the loop ends
    // without closing anything.
    if (!root) co_return;
    const bool quiet = service->pendingActions() == 0 && !index->updatesPending() &&
                       !index->refreshRunning() && thumbnails->idle() &&
                       !service->scanProgress().value().rootName.has_value();
    quietLooks = quiet ? quietLooks + 1 : 0;
  }
  startTrace(u"library idle %1 items"_s.arg(index->state().items().size()));
  // No wait lies between the last check of root and this line, so the pointer still holds.
  // window() reaches the top-level window even when the root is nested in it.
  if (auto* widget = qobject_cast<QWidget*>(root.data())) widget->window()->close();
}

// Taking keep by value puts the shared handle in the coroutine frame, so the Preparation lasts
// until the final return even if the root's services are destroyed meanwhile.
QCoro::Task<DesktopAppStatus> runPreparation(
    std::shared_ptr<ContainerAppRootServices::Preparation> keep, core::Container& container,
    QPointer<QObject> root, std::function<void(DesktopAppStatus)> setStatus) {
  auto preparing = keep->preparation->prepareLibrary(root, std::move(setStatus));
  const DesktopAppStatus status = co_await std::move(preparing);
  startTrace(u"library "_s + core::enumName(status));
  // An unset or non-numeric variable reads as 0, so it does not get in. In this mode the status is
  // returned only after the idle loop ends, which delays whoever awaits prepareLibrary().
  if (status == DesktopAppStatus::ready && root &&
      qEnvironmentVariableIntValue("VELLORA_APP_CLOSE_WHEN_IDLE") == 1) {
    auto closing = closeWhenIdle(container, root);
    co_await std::move(closing);
  }
  co_return status;
}

}  // namespace

ContainerAppRootServices::ContainerAppRootServices(core::Container& container)
    : container_(container) {}

// Defaulted here and not in the header, where PortalColorScheme is only declared: unique_ptr needs
// the complete type to delete it.
ContainerAppRootServices::~ContainerAppRootServices() = default;

AppSettingsController& ContainerAppRootServices::settings() {
  // The kept handle makes the returned reference good for as long as this object lives; the
  // reference getters below work the same way.
  if (!settings_) settings_ = container_.get(keys::AppSettingsHolder);
  return *settings_;
}

core::Stream<QString> ContainerAppRootServices::syncedKeyChanges() {
  if (!syncAdapter_) syncAdapter_ = container_.get(keys::SettingsSyncAdapter);
  return syncAdapter_->keyChanges();
}

WindowCloseGuard& ContainerAppRootServices::closeGuard() {
  if (!guard_) guard_ = container_.get(keys::WindowCloseGuard);
  return *guard_;
}

WindowLayoutPreferences& ContainerAppRootServices::layoutPreferences() {
  if (!layoutPreferences_) layoutPreferences_ = container_.get(keys::WindowLayoutPreferences);
  return *layoutPreferences_;
}

kit::TimerScheduler& ContainerAppRootServices::timers() {
  if (!clock_) clock_ = container_.get(keys::SystemClock);
  return clock_->timers();
}

kit::SystemColorScheme* ContainerAppRootServices::systemColorScheme() {
  // Owned by this object and not shared through the container; the caller borrows the pointer.
  if (!colorScheme_) colorScheme_ = std::make_unique<kit::PortalColorScheme>();
  return colorScheme_.get();
}

QCoro::Task<DesktopAppStatus> ContainerAppRootServices::prepareLibrary(
    QPointer<QObject> root, std::function<void(DesktopAppStatus)> setStatus) {
  // A second call reuses the first Preparation. After a failed build the field is still null, so
  // calling again tries from the start.
  if (!preparation_) {
    // Called for its side effect of filling guard_: makePreparation() dereferences the guard it is
    // given, so it must not be null.
    closeGuard();
    try {
      preparation_ = makePreparation(container_, guard_);
    } catch (...) {
      core::logLine(u"app", u"falha ao preparar a biblioteca: "_s +
                                core::errorTypeName(std::current_exception()));
      if (root && setStatus) setStatus(DesktopAppStatus::failed);
      co_return DesktopAppStatus::failed;
    }
  }
  // Nothing of this object is touched after the wait: the root may be gone by then.
  auto running = runPreparation(preparation_, container_, std::move(root), std::move(setStatus));
  const DesktopAppStatus status = co_await std::move(running);
  co_return status;
}

bool ContainerAppRootServices::servicesStarted() const {
  return preparation_ && preparation_->serviceStart->started();
}

void ContainerAppRootServices::resumeServices() {
  if (!preparation_) return;
  preparation_->sync->syncNowIfStarted();
  auto running = preparation_->coordinator->runCycles();
  Q_UNUSED(running);
}

void ContainerAppRootServices::disposeServices() {
  // Only the service start is disposed; the Preparation stays, since a coroutine may still be
  // running on it.
  if (preparation_) preparation_->serviceStart->dispose();
}

void ContainerAppRootServices::noteActivity() {
  if (!idleTimer_) idleTimer_ = container_.get(keys::IdleTimer);
  idleTimer_->noteActivity();
}

void ContainerAppRootServices::afterFirstFrame() {
  startTrace(u"first frame"_s);
  // On a pool thread, so that the load does not hold the dynamic loader while this thread
  // still loads libraries; without it the app runs with no video playback.
  initVideoBackend();
}

QWidget* ContainerAppRootServices::createLibraryWindow(WindowLayoutController& layout,
                                                       WindowService& window, QWidget* parent) {
  // The window's services live as long as the window: they go with it.
  auto services =
      std::make_shared<ContainerWindowServices>(container_, layout, window, &settings());
  LibraryWindowParts parts;
  // The window's closures borrow the services through a raw pointer; the destroyed connection
  // below is what keeps them alive.
  ContainerWindowServices* windowServices = services.get();
  parts.viewer = [windowServices](LibraryWindow& w,
                                  QWidget* p) -> std::unique_ptr<WindowViewerPart> {
    return std::make_unique<WindowViewer>(w, p, windowServices->viewerImages(),
                                          &windowServices->videoSources());
  };
  useInspectorParts(parts, {.library = &windowServices->inspectorLibrary(),
                            .cloudRecords = &windowServices->cloudRecords(),
                            .settings = windowServices->settings()});
  auto* libraryWindow = new LibraryWindow(services->services(), services->thumbnails(),
                                          std::move(parts), services->settings(), parent);
  // The signal comes from ~QObject, after LibraryWindow's own members and child widgets are gone,
  // so those can use the services to the end. The lambda carries the handle past this function's
  // return, and reset() drops it as soon as the signal fires.
  QObject::connect(libraryWindow, &QObject::destroyed, [services]() mutable { services.reset(); });
  return libraryWindow;
}

}  // namespace vellora::shell
