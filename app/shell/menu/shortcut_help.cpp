/*
 * Lists the window's keyboard commands for the shortcuts sheet, pairing each localised label with
 * its shortcut from WindowShortcuts, the source the key bindings use too, so the sheet and the
 * bindings name the same keys. The View and Item lists are built first because each has a row that
 * depends on the cloud binding. showShortcutHelp passes the groups to the kit's sheet and waits
 * for it.
 */
#include "app/shell/menu/shortcut_help.h"

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/shell/menu/window_shortcuts.h"
#include "app/shell/window/window_context_menus.h"

namespace vellora::shell {

std::vector<kit::MgShortcutGroup> shortcutHelpGroups(const QWidget* context, bool cloudBound) {
  const auto app = l10n::AppLocalizations::of(context);
  const auto kit = l10n::MarrowgateLocalizations::of(context);
  using S = WindowShortcuts;
  using Entry = kit::MgShortcutEntry;

  // The position given to section() must be the one the window uses for that section: Hidden is 4,
  // so its row shows the key 5.
  std::vector<Entry> view = {{app->timeline(), S::section(0)},
                             {app->calendar(), S::section(1)},
                             {app->favorites(), S::section(2)},
                             {app->videos(), S::section(3)},
                             {app->hidden(), S::section(4)}};
  // Added here so that it follows Hidden and precedes the filter row. Only the row depends on
  // `cloudBound`; windowShortcutMap lists the key either way.
  if (cloudBound) view.push_back({app->cloudTrash(), S::section(5)});
  view.insert(view.end(), {{app->filterEllipsis(), S::filter()},
                           {app->largerThumbnails(), S::zoomIn()},
                           {app->smallerThumbnails(), S::zoomOut()},
                           {app->thumbnailDefaultSize(), S::actualSize()},
                           {app->sidebarLabel(), S::toggleSidebar()},
                           {app->info(), S::toggleInspector()},
                           {kit->fullScreen(), S::fullScreen()}});

  std::vector<Entry> item = {{app->open(), S::open()},
                             {app->markAsFavorite(), S::favourite()},
                             {app->addToAlbumEllipsis(), S::addToAlbum()},
                             {app->hideCommand(), S::hide()}};
  if (cloudBound) item.push_back({app->download(), S::download()});
  // Appended after the optional download row, so it ends the group in both cases.
  item.push_back({app->moveToTrash(), S::moveToTrash()});

  return {
      {kit->fileMenu(),
       {{app->addFolder(), S::addFolder()},
        {app->newAlbumEllipsis(), S::newAlbum()},
        {app->rescanFolders(), S::rescanAll()},
        {revealLabel(context), S::reveal()},
        {app->closeWindow(), S::closeWindow()},
        {app->settingsEllipsis(), S::settings()},
        {app->quitVellora(), S::quit()}}},
      {kit->editMenu(),
       {{kit->undo(), S::undo()},
        {app->copy(), S::copy()},
        {kit->selectAll(), S::selectAll()},
        {kit->deselectAll(), S::deselectAll()},
        {app->selectDay(), S::selectDay()}}},
      {kit->viewMenu(), std::move(view)},
      {app->itemLabel(), std::move(item)},
      {kit->helpMenu(), {{kit->keyboardShortcutsTitle(), S::keyboardShortcuts()}}},
  };
}

QCoro::Task<> showShortcutHelp(QWidget* context, bool cloudBound) {
  // With no widget there is no window to show the sheet over, so the task finishes at once.
  if (!context) co_return;
  // Named and then moved into the co_await for the compiler reason given in preference_store.cpp.
  auto showing = kit::showShortcutsSheet(context, shortcutHelpGroups(context, cloudBound));
  co_await std::move(showing);
}

}  // namespace vellora::shell
