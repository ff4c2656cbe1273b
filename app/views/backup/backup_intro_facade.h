#pragma once

#include "app/backup/estimate/backup_estimate.h"
#include "app/backup/settings/backup_settings.h"
#include "app/library/library_root.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace vellora::views {

// What the backup introduction uses of the backup engine, one function each. The tasks they
// answer must not depend on the function object outliving the call (a dialog may close while
// an estimate runs). Failures are raised. Called on the UI thread.
struct BackupIntroFacade {
  // The signed-in account's settings (backup off when signed out).
  std::function<QCoro::Task<backup::BackupSettings>()> readAccountBackupSettings;
  std::function<QCoro::Task<backup::BackupEstimate>(backup::BackupSettings)> estimateBackup;
  // Stores the answer for the signed-in account; nothing when signed out.
  std::function<QCoro::Task<>()> markIntroAnswered;
  // The library roots, in their order.
  std::function<QCoro::Task<std::vector<library::LibraryRoot>>()> roots;
  // Stores the settings for the signed-in account, then asks for backup cycles.
  std::function<QCoro::Task<>(backup::BackupSettings)> saveSettings;
};

// Saves `settings` with excludedFolders reduced to ids of current library roots (a root
// removed meanwhile leaves no stale id behind).
QCoro::Task<> saveIntroFolderChoice(BackupIntroFacade facade, backup::BackupSettings settings);

}  // namespace vellora::views
