#pragma once

// The window's download flows around the download service: a usable download folder (asking
// the user to pick one when there is none), the free space, a confirmation for two items or
// more, progress in the status bar, and toasts at the end. One per window: a second request
// while one runs does nothing. A context that is gone shows nothing more. Holds its
// collaborators, which must outlive it. UI thread only.

#include "app/cloud/media/cloud_downloader.h"
#include "app/cloud/media/download_ports.h"
#include "app/library/folder_prompts.h"
#include "app/library/library_root.h"
#include "app/library/media_entry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellora::kit {
class MgToastController;
}
namespace vellora::library {
class DownloadFolderStore;
class LibraryRootStore;
class LibraryService;
}  // namespace vellora::library
namespace vellora::shell {
class DesktopPreferences;
}

namespace vellora::cloud {

struct CloudDownloadCollaborators {
  CloudDownloadRunner& runner;
  CloudRecordLookup& records;
  library::DownloadFolderStore& downloadFolder;
  library::LibraryRootStore& roots;
  library::LibraryService& library;
  shell::DesktopPreferences& preferences;
  library::FolderPicker& picker;
  FreeSpaceSource& space;
  DownloadProgressReporter& progress;
  kit::MgToastController& toasts;
};

class CloudDownloadActions {
 public:
  explicit CloudDownloadActions(CloudDownloadCollaborators collaborators) : c_(collaborators) {}
  CloudDownloadActions(const CloudDownloadActions&) = delete;
  CloudDownloadActions& operator=(const CloudDownloadActions&) = delete;

  // The whole flow for the selected (or all cloud-only) entries; true when at least one item
  // was downloaded.
  QCoro::Task<bool> downloadSelected(QPointer<QWidget> context,
                                     std::vector<library::MediaEntry> entries);
  // The stored download root when it is usable (asking to pick one when none is stored).
  QCoro::Task<std::optional<library::LibraryRoot>> chooseDownloadRoot(QPointer<QWidget> context);
  // Lets the user pick a folder, adds it to the library and makes it the download folder.
  QCoro::Task<std::optional<library::LibraryRoot>> pickDownloadFolder(QPointer<QWidget> context);

  bool busy() const { return busy_; }

 private:
  QCoro::Task<bool> downloadWithRoot(QPointer<QWidget> context,
                                     std::vector<library::MediaEntry> cloudOnly);

  CloudDownloadCollaborators c_;
  bool busy_ = false;
};

}  // namespace vellora::cloud
