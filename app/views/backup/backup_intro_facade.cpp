/*
 * Saves the settings after cutting their excluded folders down to roots the library has now.
 */
#include "app/views/backup/backup_intro_facade.h"

#include <QSet>

namespace vellora::views {

QCoro::Task<> saveIntroFolderChoice(BackupIntroFacade facade, backup::BackupSettings settings) {
  auto reading = facade.roots();
  const std::vector<library::LibraryRoot> roots = co_await reading;
  QSet<QString> rootIds;
  for (const library::LibraryRoot& root : roots) rootIds.insert(root.id);
  QSet<QString> excluded;
  for (const QString& id : settings.excludedFolders) {
    // With roots a and b, an excluded set of b and x is saved as b alone.
    if (rootIds.contains(id)) excluded.insert(id);
  }
  settings.excludedFolders = std::move(excluded);
  auto saving = facade.saveSettings(std::move(settings));
  co_await saving;
}

}  // namespace vellora::views
