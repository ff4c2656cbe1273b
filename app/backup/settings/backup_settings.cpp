/*
 * Makes edited copies of the settings; an absent argument keeps the current value, so false and an
 * empty set count as real edits.
 */
#include "app/backup/settings/backup_settings.h"

namespace vellora::backup {

BackupSettings BackupSettings::copyWith(std::optional<bool> enabledValue,
                                        std::optional<bool> videosValue,
                                        std::optional<bool> screenshotsValue,
                                        std::optional<QSet<QString>> excludedValue) const {
  BackupSettings copy = *this;
  if (enabledValue) copy.enabled = *enabledValue;
  if (videosValue) copy.videos = *videosValue;
  if (screenshotsValue) copy.screenshots = *screenshotsValue;
  // Replaces the whole set; nothing is merged with the folders already excluded.
  if (excludedValue) copy.excludedFolders = std::move(*excludedValue);
  return copy;
}

}  // namespace vellora::backup
