/*
 * Answers the backup engine by forwarding to the locator and by copying an entry out of the index
 * state it fetches anew on each call.
 */
#include "app/backup/engine/backup_library_source.h"

namespace vellora::backup {

QCoro::Task<std::optional<library::LibraryFileLocation>> LibraryBackupSource::locate(
    QString itemKey) {
  return locator_.locate(std::move(itemKey));
}

std::optional<library::MediaEntry> LibraryBackupSource::indexedItem(const QString& itemKey) const {
  // Held in a local so that `found` points into a living state until the entry is copied.
  const library::LibraryIndexState state = state_();
  const library::MediaEntry* found = state.byKey().value(itemKey);
  if (found == nullptr) return std::nullopt;
  return *found;
}

}  // namespace vellora::backup
