/*
 * Wires the library's stores, scanner, thumbnail queue and service into one struct, so that a
 * benchmark can drive them without the app's window. Most parts hold references to parts declared
 * above them, so the order of declaration is the order of construction and must follow the
 * dependencies. The four parts held by pointer are built in the constructor body, once the
 * thumbnail folder has been redirected. The database belongs to the caller and must outlive the
 * struct.
 */
#pragma once

// The library as the app builds it, over a library index database the benchmark made: roots,
// scanner, thumbnail queue and service. Its channel registry answers nothing unless the
// benchmark puts the host's channels on it.

#include "app/core/clock.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/database/library_index_database.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/departure_recorder.h"
#include "app/library/directory_walk.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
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

#include <QTemporaryDir>

#include <memory>

namespace vellora::bench {

struct BenchLibrary {
  core::ManualClock clock{QDateTime::currentDateTimeUtc()};
  // Timers run on the real clock, while the stores, scanner and cache get the manual one above,
  // which starts at the current time.
  kit::QtTimerScheduler timers{core::RealClock::instance()};
  QTemporaryDir prefsDir;
  QTemporaryDir thumbsDir;
  // Declared before the bookmarks and the media bridge, which are given its address.
  engine::ChannelRegistry registry;
  std::shared_ptr<shell::PreferencesFile> prefsFile =
      std::make_shared<shell::PreferencesFile>(prefsDir.filePath("preferences.json"));
  shell::PreferenceStore preferences{prefsFile};
  shell::DesktopPreferences desktopPreferences{preferences};
  database::LibraryIndexDatabase& libraryDb;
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

  explicit BenchLibrary(database::LibraryIndexDatabase& db) : libraryDb(db) {
    const QString thumbs = thumbsDir.path();
    // Set before the cache is made, so that a folder lookup from then on gives the temporary
    // directory. The lambda holds its own copy of the path.
    library::setThumbnailFolderHook([thumbs] { return thumbs; });
    cache = std::make_unique<library::ThumbnailDiskCache>(clock);
    scanner = std::make_unique<library::LibraryScanner>(libraryDb, media, clock,
                                                        library::walkRootInBackground);
    queue = std::make_unique<library::ThumbnailQueue>(*cache, libraryDb, media, locator, timers);
    // The watcher factory gives null for every path, so no folder watcher runs during a
    // measurement.
    service = std::make_unique<library::LibraryService>(
        libraryDb, roots, bookmarks, *scanner,
        [](const QString&) -> std::unique_ptr<library::FolderWatcher> { return nullptr; }, *queue,
        locator, systemTrash, timers, downloads, departures);
  }
  // The service was built on references to the queue and the scanner, so it goes first. The
  // scanner and the cache follow as members, in reverse order of declaration.
  ~BenchLibrary() {
    service.reset();
    queue.reset();
  }
};

}  // namespace vellora::bench
