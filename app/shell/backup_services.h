#pragma once

#include "app/core/container.h"

#include <memory>

namespace vellora::backup {
class BackgroundScheduler;
class BackupCoordinator;
class BackupEngine;
class BackupSettingsStore;
class CloudCheckWatcher;
class ObjectTransferClient;
}  // namespace vellora::backup

namespace vellora::views {
class AlbumChangeTracker;
}

namespace vellora::database {
class LibraryIndexDatabase;
}

namespace vellora::library {
class LibraryService;
}

namespace vellora::shell {

// The backup side of the container, one factory per key: the upload transfer client, the
// backup settings, the engine with its own catalog uploader and marks step, the album tracker
// on that uploader, the wake-up scheduler, and the coordinator (with the hidden-mark sync)
// over the account service, the sync engine and the library index.
std::shared_ptr<backup::ObjectTransferClient> makeUploadTransferClient(core::Container& c);
std::shared_ptr<backup::BackupSettingsStore> makeBackupSettingsStore(core::Container& c);
std::shared_ptr<backup::BackupEngine> makeBackupEngine(core::Container& c);
std::shared_ptr<views::AlbumChangeTracker> makeAlbumChangeTracker(core::Container& c);
std::shared_ptr<backup::BackgroundScheduler> makeBackupWakeUpScheduler(core::Container& c);
std::shared_ptr<backup::BackupCoordinator> makeBackupCoordinator(core::Container& c);
// The status bar's cloud check over the library index, the bound catalog and the coordinator's
// cycles; started with the services.
std::shared_ptr<backup::CloudCheckWatcher> makeCloudCheckWatcher(core::Container& c);

// The library's part of the service start: hands the engine the library's item sizes, its
// unavailable items and the departure table, and turns on cutting a batch the cloud rejects
// for quota down to the free space. The engine keeps the services it is handed alive.
void wireBackupEngine(backup::BackupEngine& engine,
                      std::shared_ptr<library::LibraryService> library,
                      std::shared_ptr<database::LibraryIndexDatabase> libraryDb);

}  // namespace vellora::shell
