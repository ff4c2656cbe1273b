#pragma once

#include "app/backup/estimate/backup_estimate.h"
#include "app/backup/settings/backup_settings.h"
#include "app/core/container.h"
#include "app/views/backup/backup_intro_facade.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::shell {

using BackupEstimateFunction =
    std::function<QCoro::Task<backup::BackupEstimate>(backup::BackupSettings)>;

// The estimate over the library roots, the library index and the bound cloud catalog; each
// task keeps what it reads alive, so it may outlive the function.
BackupEstimateFunction backupEstimateOf(core::Container& c);

// The signed-in account's id, none when signed out.
std::function<std::optional<QString>()> signedInAccountIdOf(core::Container& c);

// The intro's view of the backup: the signed-in account's settings, the estimate, the answer
// kept by the status hub, the library roots, and saving the settings, which then starts
// backup cycles. The coordinator is asked for only when a save runs.
views::BackupIntroFacade backupIntroFacadeOf(core::Container& c);

}  // namespace vellora::shell
