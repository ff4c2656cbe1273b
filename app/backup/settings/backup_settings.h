#pragma once

#include "app/core/value.h"
#include "app/database/catalog_enums.h"

#include <QSet>
#include <QString>

#include <optional>
#include <tuple>

namespace vellora::backup {

// The reasons an item is left out (database::backupExclusionByName reads them by name;
// core::enumText gives "BackupExclusion.<name>").
using database::BackupExclusion;

// The backup's switches as read for one account.
struct BackupSettings {
  bool enabled = false;  // on for the account the value was read for
  bool videos = true;
  bool screenshots = true;
  QSet<QString> excludedFolders;  // ids of library roots left out
  bool icloudOnly = false;
  bool mobileData = false;
  bool chargingOnly = false;

  // The other three switches are copied as they are: only these four are the user's to edit
  // from the backup screens.
  BackupSettings copyWith(std::optional<bool> enabled, std::optional<bool> videos = {},
                          std::optional<bool> screenshots = {},
                          std::optional<QSet<QString>> excludedFolders = {}) const;

  auto fields() const {
    return std::tie(enabled, videos, screenshots, excludedFolders, icloudOnly, mobileData,
                    chargingOnly);
  }
  VELLORA_VALUE(BackupSettings)
};

}  // namespace vellora::backup
