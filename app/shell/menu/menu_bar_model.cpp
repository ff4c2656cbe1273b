/*
 * Builds the complete menu bar as plain data from the window's callbacks and its current state.
 * Nothing is kept between calls, so a changed sort order, pause state or panel visibility appears
 * only once the caller builds again and passes the result on. Labels and platform come from the
 * context widget. Apple platforms get eight menus and the others six: the Vellora and Window menus
 * are Apple's alone, and elsewhere settings, quit and about move into File and Help.
 */
#include "app/shell/menu/menu_bar_model.h"

#include "app/kit/mg/platform_shortcut.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/shell/menu/window_shortcuts.h"
#include "app/shell/window/window_context_menus.h"

using namespace Qt::StringLiterals;

namespace vellora::shell {

namespace {

using kit::AppMenu;
using kit::AppMenuEntry;
using kit::AppMenuItem;
using kit::AppMenuProvidedItem;
using kit::AppMenuSeparator;
using kit::MgProvidedMenuItemType;
using kit::PlatformShortcut;
using Action = std::function<void()>;

// A missing `checked` is not the same as false: nullopt gives the entry no check state, while
// false makes it a check entry that is off. An empty action is passed on as it is.
AppMenuItem menuBarEntry(QString label, Action action,
                         std::optional<PlatformShortcut> shortcut = std::nullopt,
                         std::optional<bool> checked = std::nullopt) {
  AppMenuItem item;
  item.label = std::move(label);
  item.action = std::move(action);
  item.shortcut = std::move(shortcut);
  item.checked = checked;
  return item;
}

// Carries a type only, with no label, action or shortcut from this model. It is used just in the
// two menus built for Apple platforms.
AppMenuEntry providedEntry(MgProvidedMenuItemType type) {
  return AppMenuProvidedItem{type};
}

// Takes the first section whose kind matches and ignores album ids and folder keys, so it suits
// the fixed kinds it is called with. Without a match the result is an empty function, and the
// entry still appears in its menu.
Action sectionAction(const WindowActions& actions, SectionKind kind) {
  for (const auto& [section, action] : actions.sections) {
    if (section.kind() == kind) return action;
  }
  return {};
}

}  // namespace

std::vector<AppMenu> buildMenuBarModel(const QWidget* context, const MenuCallbacks& callbacks,
                                       bool inspectorVisible, bool sidebarVisible) {
  const auto app = l10n::AppLocalizations::of(context);
  const auto kit = l10n::MarrowgateLocalizations::of(context);
  const bool apple = kit::isAppleTarget(kit::targetPlatformOf(context));
  const WindowActions& a = callbacks.actions;
  using S = WindowShortcuts;
  const AppMenuEntry separator = AppMenuSeparator{};
  // Open and Move to Trash answer their keys in the grid on Apple platforms; the menu shows
  // them only elsewhere.
  const std::optional<PlatformShortcut> openKey =
      apple ? std::nullopt : std::optional<PlatformShortcut>(S::open());
  const std::optional<PlatformShortcut> trashKey =
      apple ? std::nullopt : std::optional<PlatformShortcut>(S::moveToTrash());

  std::vector<AppMenu> menus;
  // About, settings and quit live here on Apple platforms; the two `!apple` branches below add the
  // same three elsewhere. A change to one of these commands has to be made in both places.
  if (apple) {
    menus.push_back(AppMenu{u"Vellora"_s,
                            {menuBarEntry(app->aboutVellora(), a.about), separator,
                             menuBarEntry(app->settingsEllipsis(), a.openSettings, S::settings()),
                             separator, providedEntry(MgProvidedMenuItemType::services), separator,
                             providedEntry(MgProvidedMenuItemType::hide),
                             providedEntry(MgProvidedMenuItemType::hideOthers),
                             providedEntry(MgProvidedMenuItemType::showAll), separator,
                             menuBarEntry(app->quitVellora(), a.quit, S::quit())}});
  }

  // Left non-const because other platforms extend it: the nine entries here, separators included,
  // become twelve with a separator, settings and quit.
  AppMenu file{kit->fileMenu(),
               {menuBarEntry(app->addFolder(), a.addFolder, S::addFolder()),
                menuBarEntry(app->newAlbumEllipsis(), a.newAlbum, S::newAlbum()), separator,
                menuBarEntry(app->rescanFolders(), a.rescanAll, S::rescanAll()), separator,
                menuBarEntry(app->downloadOriginals(), a.downloadAll),
                menuBarEntry(revealLabel(context), a.reveal, S::reveal()), separator,
                menuBarEntry(app->closeWindow(), a.closeWindow, S::closeWindow())}};
  // Appended after Close Window, so quit ends the File menu on these platforms.
  if (!apple) {
    file.entries.push_back(separator);
    file.entries.push_back(menuBarEntry(app->settingsEllipsis(), a.openSettings, S::settings()));
    file.entries.push_back(menuBarEntry(kit->quit(), a.quit, S::quit()));
  }
  menus.push_back(std::move(file));

  // The list is the same on every platform; unlike open and trash, these entries show their keys
  // everywhere.
  menus.push_back(AppMenu{kit->editMenu(),
                          {menuBarEntry(kit->undo(), a.undo, S::undo()), separator,
                           menuBarEntry(app->copy(), a.copy, S::copy()),
                           menuBarEntry(kit->selectAll(), a.selectAll, S::selectAll()),
                           menuBarEntry(kit->deselectAll(), a.deselectAll, S::deselectAll()),
                           menuBarEntry(app->selectDay(), a.selectDay, S::selectDay())}});

  // Any order other than newestFirst counts as oldest first, so exactly one of the two entries is
  // checked.
  const bool newestFirst = callbacks.order == views::TimelineOrder::newestFirst;
  // A menu placed among the View entries becomes a submenu. It is not a top-level title, so the
  // in-window bar makes no button for it.
  const AppMenu dayOrder{
      app->dayOrder(),
      {menuBarEntry(app->sortNewestOnTop(), a.newestFirst, std::nullopt, newestFirst),
       menuBarEntry(app->dayOrderOldestOnTop(), a.oldestFirst, std::nullopt, !newestFirst)}};
  // The numbers given to S::section() run from 0 to 5 in row order, so a section that is moved or
  // inserted needs the numbers adjusted with it. The sidebar and info entries take their check
  // marks from the two arguments, which must be current at each build.
  menus.push_back(AppMenu{
      kit->viewMenu(),
      {menuBarEntry(app->timeline(), sectionAction(a, SectionKind::timeline), S::section(0)),
       menuBarEntry(app->calendar(), sectionAction(a, SectionKind::calendar), S::section(1)),
       menuBarEntry(app->favorites(), sectionAction(a, SectionKind::favourites), S::section(2)),
       menuBarEntry(app->videos(), sectionAction(a, SectionKind::videos), S::section(3)),
       menuBarEntry(app->hidden(), sectionAction(a, SectionKind::hidden), S::section(4)),
       menuBarEntry(app->cloudTrash(), sectionAction(a, SectionKind::cloudTrash), S::section(5)),
       separator, menuBarEntry(app->filterEllipsis(), a.filter, S::filter()), dayOrder, separator,
       menuBarEntry(app->largerThumbnails(), a.zoomIn, S::zoomIn()),
       menuBarEntry(app->smallerThumbnails(), a.zoomOut, S::zoomOut()),
       menuBarEntry(app->thumbnailDefaultSize(), a.actualSize, S::actualSize()), separator,
       menuBarEntry(app->sidebarLabel(), a.toggleSidebar, S::toggleSidebar(), sidebarVisible),
       menuBarEntry(app->info(), a.toggleInspectorOrInfo, S::toggleInspector(), inspectorVisible),
       separator, menuBarEntry(kit->fullScreen(), a.toggleFullScreen, S::fullScreen())}});

  // `inHidden` changes only the label: the same a.hide runs for hiding and unhiding, so the
  // direction is decided in that action and not here. Open and trash lose their keys on Apple
  // platforms through openKey and trashKey.
  menus.push_back(AppMenu{
      app->itemLabel(),
      {menuBarEntry(app->open(), a.open, openKey), separator,
       menuBarEntry(app->markAsFavorite(), a.favourite, S::favourite()),
       menuBarEntry(app->addToAlbumEllipsis(), a.addToAlbum, S::addToAlbum()),
       menuBarEntry(callbacks.inHidden ? app->unhide() : app->hideCommand(), a.hide, S::hide()),
       menuBarEntry(app->download(), a.download, S::download()), separator,
       menuBarEntry(app->removeFromAlbum(), a.removeFromAlbum),
       menuBarEntry(app->useAsCover(), a.setCover), separator,
       menuBarEntry(app->moveToTrash(), a.trash, trashKey)}});

  // The pause label names what a press will do, so a paused backup offers to resume, with one
  // action behind both labels. The download entry runs the same downloadAll as the one in File.
  // The cloud trash entry runs showCloudTrash, whereas the one in View runs the section's action.
  menus.push_back(
      AppMenu{app->backupTitle(),
              {menuBarEntry(app->backupSendNow(), a.runBackupNow),
               menuBarEntry(callbacks.backupPaused ? app->backupResume() : app->backupPause(),
                            a.pauseOrResumeBackup),
               separator, menuBarEntry(app->downloadEverything(), a.downloadAll),
               menuBarEntry(app->cloudTrash(), a.showCloudTrash), separator,
               menuBarEntry(app->backupSettings(), a.backupSettings)}});

  // Pushed between Backup and Help so that Help stays last on both kinds of platform.
  if (apple) {
    menus.push_back(AppMenu{kit->windowMenu(),
                            {providedEntry(MgProvidedMenuItemType::minimize),
                             providedEntry(MgProvidedMenuItemType::zoom), separator,
                             providedEntry(MgProvidedMenuItemType::bringAllToFront)}});
  }

  // Label and action names differ in this menu: communityLink() goes with helpPage and
  // websiteLink() with secondHelpPage. Follow the pairs as listed when editing.
  AppMenu help{
      kit->helpMenu(),
      {menuBarEntry(kit->keyboardShortcutsTitle(), a.keyboardShortcuts, S::keyboardShortcuts()),
       menuBarEntry(app->releaseNotes(), a.whatsNew),
       menuBarEntry(app->communityLink(), a.helpPage),
       menuBarEntry(app->reportProblem(), a.sendFeedback),
       menuBarEntry(app->websiteLink(), a.secondHelpPage)}};
  // The counterpart of the about entry in the Vellora menu; the five entries become seven with the
  // separator.
  if (!apple) {
    help.entries.push_back(separator);
    help.entries.push_back(menuBarEntry(app->aboutVellora(), a.about));
  }
  menus.push_back(std::move(help));
  // The state arguments change labels and check marks inside the menus but never the top-level
  // list. Two builds for one platform and language therefore have equal titles, and AppMenuBarView
  // keeps its buttons and any open menu.
  return menus;
}

}  // namespace vellora::shell
