/*
 * Turns the window state into menu models and opens the folder and toolbar ones. The builders read
 * the section, selection and roots when the menu is made, so labels and enabled entries are a
 * snapshot, while the actions work on copies of the items or ids. Folder menus first await the
 * backup's excluded folders, then join the check item to the other entries. The window can go
 * during such a wait, so a coroutine that needs the state or the button afterwards takes an alive
 * token or a guard before suspending and checks it before going on.
 */
#include "app/shell/window/window_context_menus.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/l10n/app/app_localizations.h"
#include "app/shell/window/library_window_state.h"
#include "app/shell/window/window_actions.h"
#include "app/shell/window_layout_controller.h"
#include "app/views/sidebar/window_sidebar.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::shell {

namespace {

using kit::AppMenuEntry;
using kit::AppMenuItem;
using kit::AppMenuSeparator;
using kit::PlatformShortcut;

std::shared_ptr<const l10n::AppLocalizations> textsOf(const LibraryWindowState& state) {
  return l10n::AppLocalizations::of(state.hostContext());
}

AppMenuItem menuItem(QString label, std::function<void()> action,
                     std::optional<PlatformShortcut> shortcut = std::nullopt) {
  AppMenuItem item;
  item.label = std::move(label);
  item.action = std::move(action);
  item.shortcut = std::move(shortcut);
  return item;
}

// Returns a copy because roots() hands out a temporary vector; a pointer into it would dangle once
// the loop ends.
std::optional<library::LibraryRoot> sidebarRoot(const LibraryWindowState& state,
                                                const QString& rootId) {
  for (const library::LibraryRoot& root : state.services().sidebar.roots()) {
    if (root.id == rootId) return root;
  }
  return std::nullopt;
}

std::vector<AppMenuEntry> cloudTrashItemMenu(LibraryWindowState& state, const WindowItems& items,
                                             const l10n::AppLocalizations& texts) {
  LibraryWindowState* s = &state;
  std::vector<AppMenuEntry> menu;
  std::function<void()> open;
  // Only a selection of exactly one item gets an open action. Restore and delete below keep theirs
  // whatever the count.
  if (items.size() == 1) open = [s, item = items.front()] { openItem(*s, item); };
  menu.emplace_back(menuItem(texts.open(), std::move(open)));
  menu.emplace_back(AppMenuSeparator{});
  menu.emplace_back(
      menuItem(texts.restoreAction(), [s, items] { restoreFromCloudTrash(*s, items); }));
  menu.emplace_back(
      menuItem(texts.deleteForever(), [s, items] { purgeFromCloudTrash(*s, items); }));
  return menu;
}

// Ends quietly without a button or entries, which lets callers pass on the empty menu of a builder
// that gave up. The corner is the button's local (0, height) in global coordinates, so a button 30
// high opens its menu 30 below its top edge.
QCoro::Task<> showMenuBelow(QWidget* button, std::vector<AppMenuEntry> entries) {
  if (!button || entries.empty()) co_return;
  const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
  auto showing = kit::MgContextMenu::show(button, std::move(entries), corner);
  co_await std::move(showing);
}

}  // namespace

QString revealLabel(const QWidget* context) {
  const auto texts = l10n::AppLocalizations::of(context);
  const kit::MgTargetPlatform platform = kit::targetPlatformOf(context);
  if (kit::isAppleTarget(platform)) return texts->showInFinder();
  if (platform == kit::MgTargetPlatform::windows) return texts->showInExplorer();
  return texts->showInFileManager();
}

std::vector<AppMenuEntry> itemContextMenu(LibraryWindowState& state, const WindowItems& items) {
  const auto texts = textsOf(state);
  // The cloud trash has its own short menu, so nothing below needs to consider that section.
  if (state.inSection(SectionKind::cloudTrash)) return cloudTrashItemMenu(state, items, *texts);

  LibraryWindowState* s = &state;
  const bool any = !items.empty();
  const bool single = items.size() == 1;
  const bool hidden = state.inSection(SectionKind::hidden);
  const bool album = state.inSection(SectionKind::album);
  const bool anyCloudOnly = std::any_of(items.begin(), items.end(),
                                        [&](const auto& item) { return state.isCloudOnly(item); });
  const bool anyLocal = std::any_of(items.begin(), items.end(),
                                    [&](const auto& item) { return state.isLocal(item); });
  // Keeps the entry in place but drops its action when the condition fails. With three items
  // selected, `single` is false, so "open" stays visible and disabled while "hide" can still run.
  auto when = [](bool enabled, std::function<void()> action) {
    return enabled ? std::move(action) : std::function<void()>();
  };

  std::vector<AppMenuEntry> menu;
  // front() is read inside the action, not here, so building the menu for an empty selection is
  // fine: `when` discards the action before it could run.
  menu.emplace_back(
      menuItem(texts->open(), when(single, [s, items] { openItem(*s, items.front()); })));
  menu.emplace_back(AppMenuSeparator{});
  if (!hidden) {
    // The label follows the selection at build time; the toggle receives the items alone and not
    // this flag.
    const bool removes = allFavourites(state, items);
    menu.emplace_back(menuItem(removes ? texts->unfavorite() : texts->markAsFavorite(),
                               when(any, [s, items] { toggleFavouriteItems(*s, items); }),
                               PlatformShortcut(Qt::Key_Period)));
    menu.emplace_back(menuItem(texts->addToAlbumEllipsis(),
                               when(any, [s, items] { addItemsToAlbum(*s, items); }),
                               PlatformShortcut(Qt::Key_N, false, /*alt=*/true)));
  }
  menu.emplace_back(menuItem(hidden ? texts->unhide() : texts->hide(),
                             when(any, [s, items] { hideItems(*s, items); }),
                             PlatformShortcut(Qt::Key_L)));
  // Unlike the entries that are merely disabled, download is left out when nothing selected is
  // cloud-only. When present, it is disabled while another download runs.
  if (anyCloudOnly) {
    menu.emplace_back(menuItem(
        texts->download(),
        when(!state.services().cloud.downloadRunning(), [s, items] { downloadItems(*s, items); }),
        PlatformShortcut(Qt::Key_D, /*shift=*/true)));
  }
  menu.emplace_back(AppMenuSeparator{});
  // `single` must be tested first, since front() on an empty selection is undefined.
  const bool revealable = single && state.isLocal(items.front());
  menu.emplace_back(menuItem(revealLabel(state.hostContext()),
                             when(revealable, [s, items] { revealItems(*s, items); }),
                             PlatformShortcut(Qt::Key_R, false, /*alt=*/true)));
  // One local item is enough to enable copying. The action still gets the whole selection,
  // cloud-only items included.
  menu.emplace_back(menuItem(texts->copy(), when(anyLocal, [s, items] { copyItems(*s, items); }),
                             PlatformShortcut(Qt::Key_C)));
  if (album) {
    menu.emplace_back(menuItem(texts->removeFromAlbum(),
                               when(any, [s, items] { removeItemsFromAlbum(*s, items); })));
    menu.emplace_back(menuItem(texts->useAsCover(),
                               when(single, [s, items] { setAlbumCover(*s, items.front()); })));
  }
  // The entry can only open the inspector, never close it, so it is disabled while the inspector
  // is already visible.
  const bool inspectorHidden = !state.services().layout.layout().inspectorVisible;
  menu.emplace_back(menuItem(texts->info(),
                             when(inspectorHidden,
                                  [s] {
                                    auto showing = s->services().layout.setInspectorVisible(true);
                                    Q_UNUSED(showing);
                                  }),
                             PlatformShortcut(Qt::Key_I)));
  menu.emplace_back(AppMenuSeparator{});
  menu.emplace_back(
      menuItem(texts->moveToTrash(), when(any, [s, items] { trashItems(*s, items); })));
  return menu;
}

std::vector<AppMenuEntry> folderContextMenu(LibraryWindowState& state, const QString& folderKey) {
  // A folder key is the root's id, optionally followed by a slash and the path inside it.
  // "r1/2023/June" splits at the first slash into root "r1" and relative path "2023/June"; "r1"
  // alone leaves the relative path empty, which marks the root itself.
  const qsizetype slash = folderKey.indexOf(u'/');
  const QString rootId = slash < 0 ? folderKey : folderKey.left(slash);
  const QString relative = slash < 0 ? QString() : folderKey.mid(slash + 1);
  const std::optional<library::LibraryRoot> root = sidebarRoot(state, rootId);
  if (!root) return {};
  const auto texts = textsOf(state);
  LibraryWindowState* s = &state;
  std::vector<AppMenuEntry> menu;
  std::function<void()> reveal;
  // An unavailable root keeps the reveal entry disabled, while rescan and remove below stay usable
  // for it.
  if (root->available) reveal = [s, folderKey] { showFolder(*s, folderKey); };
  menu.emplace_back(menuItem(revealLabel(state.hostContext()), std::move(reveal)));
  // Rescan and remove act on a whole root, so a subfolder's menu ends here.
  if (!relative.isEmpty()) return menu;
  menu.emplace_back(menuItem(texts->rescan(), [s, id = root->id] { rescanRoot(*s, id); }));
  menu.emplace_back(AppMenuSeparator{});
  menu.emplace_back(menuItem(texts->removeFolder(), [s, r = *root] { removeFolder(*s, r); }));
  return menu;
}

// The state is read only before the suspension; afterwards just the coroutine's own copy of
// `rootId` is used, so no alive check is needed here. Callers that go on using the state must
// check for themselves.
QCoro::Task<std::optional<bool>> folderBackupMenuState(LibraryWindowState& state, QString rootId) {
  if (!state.backupStatus().signedIn) co_return std::nullopt;
  try {
    auto reading = state.services().backup.excludedFolders();
    const QSet<QString> excluded = co_await std::move(reading);
    co_return !excluded.contains(rootId);
  } catch (const std::exception& e) {
    core::logLine(u"janela", u"as pastas do backup não foram lidas: "_s + core::errorTypeName(e));
  }
  // Reached only after a failed read. Returning none leaves the check item out instead of showing
  // a state that is not known.
  co_return std::nullopt;
}

QCoro::Task<> toggleFolderBackupFromMenu(WindowBackupFacade& backup, QString rootId,
                                         bool backedUp) {
  try {
    // `backedUp` is the state the menu showed, so its negation is the wanted one: a checked folder
    // (true) is sent as included = false.
    auto setting = backup.setFolderIncluded(rootId, !backedUp);
    co_await std::move(setting);
  } catch (const std::exception& e) {
    core::logLine(u"janela", u"a pasta não mudou no backup: "_s + core::errorTypeName(e));
  }
}

namespace {

// The check item of the folder's backup and its separator, when the state is known.
void addFolderBackupEntries(LibraryWindowState& state, const QString& rootId,
                            std::optional<bool> backedUp, std::vector<AppMenuEntry>& menu) {
  // Adding neither the item nor the separator keeps the menu from starting with a stray divider.
  if (!backedUp) return;
  WindowBackupFacade* backup = &state.services().backup;
  // Captures the facade and the value displayed, not the window state. The click therefore
  // reverses what the user saw, even if the setting changed while the menu was open.
  AppMenuItem entry =
      menuItem(textsOf(state)->includedInBackup(), [backup, rootId, on = *backedUp] {
        // Runs on by itself: the toggle logs its own failure.
        auto toggling = toggleFolderBackupFromMenu(*backup, rootId, on);
        Q_UNUSED(toggling);
      });
  entry.checked = *backedUp;
  menu.emplace_back(std::move(entry));
  menu.emplace_back(AppMenuSeparator{});
}

}  // namespace

QCoro::Task<std::vector<AppMenuEntry>> sidebarFolderMenu(LibraryWindowState& state,
                                                         QString folderKey) {
  // Taken before the wait: `state` is a reference and does not keep the window state alive, so the
  // token is the only way to tell afterwards whether it may still be used.
  const std::weak_ptr<bool> alive = state.aliveToken();
  std::optional<bool> backedUp;
  // Only a root of the sidebar has a backup state.
  if (!folderKey.contains(u'/') && sidebarRoot(state, folderKey)) {
    auto reading = folderBackupMenuState(state, folderKey);
    backedUp = co_await std::move(reading);
    if (alive.expired()) co_return std::vector<AppMenuEntry>();
  }
  std::vector<AppMenuEntry> menu;
  // Built after the wait, so it looks the root up again. If the root left the sidebar meanwhile,
  // this list is empty and the backup entries are skipped too; otherwise a lone check item would
  // open for a folder that is gone.
  std::vector<AppMenuEntry> rest = folderContextMenu(state, folderKey);
  if (!rest.empty()) addFolderBackupEntries(state, folderKey, backedUp, menu);
  std::move(rest.begin(), rest.end(), std::back_inserter(menu));
  co_return menu;
}

QCoro::Task<> showFolderContextMenu(LibraryWindowState& state, QString folderKey,
                                    QPoint globalPosition) {
  const std::weak_ptr<bool> alive = state.aliveToken();
  auto building = sidebarFolderMenu(state, folderKey);
  std::vector<AppMenuEntry> menu = co_await std::move(building);
  // An empty menu alone would not show that the state has gone, and hostContext() below needs it,
  // so the token is checked here as well as in the builder.
  if (alive.expired()) co_return;
  QWidget* owner = state.hostContext();
  if (menu.empty() || !owner) co_return;
  auto showing = kit::MgContextMenu::show(owner, std::move(menu), globalPosition);
  co_await std::move(showing);
}

QCoro::Task<std::vector<AppMenuEntry>> toolbarFolderMenu(LibraryWindowState& state,
                                                         library::LibraryRoot root) {
  const std::weak_ptr<bool> alive = state.aliveToken();
  LibraryWindowState* s = &state;
  std::vector<AppMenuEntry> menu;
  auto reading = folderBackupMenuState(state, root.id);
  const std::optional<bool> backedUp = co_await std::move(reading);
  // The menu is still empty here, so showMenuBelow opens nothing for a window that went during the
  // read.
  if (alive.expired()) co_return menu;
  addFolderBackupEntries(state, root.id, backedUp, menu);
  menu.emplace_back(
      menuItem(textsOf(state)->removeFolder(), [s, root] { removeFolder(*s, root); }));
  co_return menu;
}

QCoro::Task<> showToolbarFolderMenu(LibraryWindowState& state, library::LibraryRoot root,
                                    QWidget* button) {
  // The button can be destroyed while the menu is being built, so it is followed by a QPointer.
  // The state is not touched after the wait, which is why this guard suffices.
  const QPointer<QWidget> guard = button;
  auto building = toolbarFolderMenu(state, std::move(root));
  std::vector<AppMenuEntry> menu = co_await std::move(building);
  if (!guard) co_return;
  auto showing = showMenuBelow(guard, std::move(menu));
  co_await std::move(showing);
}

std::vector<AppMenuEntry> albumMenu(LibraryWindowState& state, qint64 albumId, bool toolbarForm,
                                    std::function<bool()> startTitleEditor) {
  LibraryWindowState* s = &state;
  auto rename = [s, albumId, toolbarForm, startTitleEditor = std::move(startTitleEditor)] {
    startRenamingAlbum(*s, albumId, toolbarForm, startTitleEditor);
  };
  auto remove = [s, albumId] {
    // Runs on by itself: the album actions confirm, delete and report.
    auto deleting = s->services().albums.deleteAlbum(s->hostContext(), albumId, &s->navigation());
    Q_UNUSED(deleting);
  };
  return views::albumMenuEntries(state.hostContext(), std::move(rename), std::move(remove));
}

QCoro::Task<> showToolbarAlbumMenu(LibraryWindowState& state, QWidget* button,
                                   std::function<bool()> startTitleEditor) {
  // This refers to the navigation's own section, so the kind and album id are read before the
  // first suspension, and the menu gets the id by value.
  const LibrarySection& section = state.navigation().currentSection();
  if (section.kind() != SectionKind::album) co_return;
  auto showing =
      showMenuBelow(button, albumMenu(state, section.albumId(), true, std::move(startTitleEditor)));
  co_await std::move(showing);
}

bool viewerCanOpenItem(const LibraryWindowState& state, const library::MediaEntry& item) {
  // A video is accepted without asking the window state.
  return item.kind() == library::MediaKind::video || state.canOpenItem(item);
}

std::optional<library::MediaEntry> viewerCurrentItem(const views::SectionItems& items, int index) {
  if (items.empty()) return std::nullopt;
  // Clamps at both ends: with three items, index 7 gives 2 and -1 gives 0. The negative index must
  // be raised before the unsigned conversion, and the empty check must come first, because size()
  // - 1 would wrap around for an empty list.
  const std::size_t at = std::min<std::size_t>(std::size_t(std::max(index, 0)), items.size() - 1);
  return items[at];
}

}  // namespace vellora::shell
