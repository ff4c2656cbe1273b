#pragma once

#include "app/library/library_root_store.h"
#include "app/shell/desktop_preferences.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::library {

// The library root chosen as download folder ("desktop_download_folder"), while it is still
// a root. Holds the preferences and the root store, which must outlive it. UI thread only.
class DownloadFolderStore {
 public:
  DownloadFolderStore(shell::DesktopPreferences& preferences, LibraryRootStore& roots)
      : preferences_(preferences), roots_(roots) {}
  DownloadFolderStore(const DownloadFolderStore&) = delete;
  DownloadFolderStore& operator=(const DownloadFolderStore&) = delete;

  QCoro::Task<std::optional<LibraryRoot>> downloadRoot();

 private:
  shell::DesktopPreferences& preferences_;
  LibraryRootStore& roots_;
};

}  // namespace vellora::library
