#pragma once

// The whole library as the app builds it, over a fresh library-index and catalog database
// (in a temporary XDG_DATA_HOME), a temporary preferences file and thumbnail folder, and the
// host's real bookmarks and media channels on an in-process registry. Time runs on a manual
// clock and manual timers unless the rig is built with real ones.

#include "app/core/clock.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/database/library_index_database.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/departure_recorder.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/folder_watcher.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_scanner.h"
#include "app/library/library_service.h"
#include "app/library/media_bridge.h"
#include "app/library/system_trash.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "engine/method_channel.h"
#include "host/bookmarks_channel.h"
#include "host/media_channel.h"
#include "tests/app/database/db_test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace vellora::testing {

// A watcher factory that makes no watchers (tests that do not watch folders).
class NoFolderWatcher final : public library::FolderWatcher {
 public:
  core::Stream<QString> events() const override { return events_.stream(); }
  core::Stream<QString> errors() const override { return errors_.stream(); }
  core::Publisher<QString> events_;
  core::Publisher<QString> errors_;
};

inline library::FolderWatcherFactory noFolderWatchers() {
  return [](const QString&) { return std::make_unique<NoFolderWatcher>(); };
}

struct LibraryRigOptions {
  // Real clock and Qt timers instead of the manual ones.
  bool realTime = false;
  library::FolderWatcherFactory watchers = noFolderWatchers();
  // Replaces the scanner's probe (none: the host's real probe).
  library::LibraryScanner::ProbeFunction probe = nullptr;
  // Replaces the scanner's directory walk (none: the real background walk).
  library::WalkFunction walk = nullptr;
  // How the service looks at its roots' folders, and for how long.
  library::RootLooks looks = {};
  // Called on the cache's file worker before it opens the rig's thumbnail folder (none: nothing).
  std::function<void()> beforeThumbnailFolder = nullptr;
};

class LibraryRig {
 public:
  explicit LibraryRig(LibraryRigOptions options = {})
      : manualClock(QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC)),
        manualTimers(manualClock),
        realTimers(core::RealClock::instance()),
        clock(options.realTime ? static_cast<const core::Clock&>(core::RealClock::instance())
                               : manualClock),
        timers(options.realTime ? static_cast<kit::TimerScheduler&>(realTimers) : manualTimers) {
    registry.setHandler(library::FolderBookmarks::kChannel,
                        [this](const engine::MethodCall& call, engine::MethodResult result) {
                          hostBookmarks.handle(call, result);
                        });
    registry.setHandler(library::MediaBridge::kChannel,
                        [this](const engine::MethodCall& call, engine::MethodResult result) {
                          hostMedia.handle(call, result);
                        });
    const QString thumbs = thumbsDir.path();
    library::setThumbnailFolderHook([thumbs, before = options.beforeThumbnailFolder] {
      if (before) before();
      return thumbs;
    });
    cache = std::make_unique<library::ThumbnailDiskCache>(manualClock);
    library::WalkFunction walk =
        options.walk ? options.walk : library::WalkFunction(library::walkRootInBackground);
    scanner = options.probe
                  ? std::make_unique<library::LibraryScanner>(libraryDb, options.probe, clock, walk)
                  : std::make_unique<library::LibraryScanner>(libraryDb, media, clock, walk);
    queue = std::make_unique<library::ThumbnailQueue>(*cache, libraryDb, media, locator, timers);
    service = std::make_unique<library::LibraryService>(
        libraryDb, roots, bookmarks, *scanner, std::move(options.watchers), *queue, locator,
        systemTrash, timers, downloads, departures, std::move(options.looks));
  }
  ~LibraryRig() {
    // A background thumbnail pass that a scan started may still be talking to the host; its
    // jobs must end before the queue goes.
    QDeadlineTimer deadline(10'000);
    while (!queue->idle() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    service.reset();
    queue.reset();
    registry.setHandler(library::FolderBookmarks::kChannel, {});
    registry.setHandler(library::MediaBridge::kChannel, {});
  }
  LibraryRig(const LibraryRig&) = delete;
  LibraryRig& operator=(const LibraryRig&) = delete;

  database::testing::TempDataHome home;
  QTemporaryDir prefsDir;
  QTemporaryDir thumbsDir;
  core::ManualClock manualClock;
  kit::ManualTimerScheduler manualTimers;
  kit::QtTimerScheduler realTimers;
  const core::Clock& clock;
  kit::TimerScheduler& timers;

  engine::ChannelRegistry registry;
  host::BookmarksChannel hostBookmarks;
  host::MediaChannel hostMedia;

  std::shared_ptr<shell::PreferencesFile> prefsFile =
      std::make_shared<shell::PreferencesFile>(prefsDir.filePath("preferences.json"));
  shell::PreferenceStore preferences{prefsFile};
  shell::DesktopPreferences desktopPreferences{preferences};
  database::LibraryIndexDatabase libraryDb;
  database::CatalogDatabase catalogDb;
  database::CatalogStore catalog{catalogDb};
  library::FolderBookmarks bookmarks{&registry};
  library::MediaBridge media{&registry};
  library::SystemTrash systemTrash{media};
  library::LibraryRootStore roots{libraryDb, preferences, bookmarks, clock};
  library::LibraryLocator locator{roots, libraryDb};
  library::DownloadFolderStore downloads{desktopPreferences, roots};
  library::DepartureRecorder departures{libraryDb, catalog, clock};
  std::unique_ptr<library::ThumbnailDiskCache> cache;
  std::unique_ptr<library::LibraryScanner> scanner;
  std::unique_ptr<library::ThumbnailQueue> queue;
  std::unique_ptr<library::LibraryService> service;
};

}  // namespace vellora::testing
