/*
 * Builds the sidebar's menus and callbacks on top of the library window's state.
 * windowSidebarInputs() copies the current section once and wires user actions to the navigation,
 * the album service or a shell function. The callbacks hold a plain pointer to the state, so the
 * state must outlive the returned inputs. Asynchronous actions go through startStep(), and dropped
 * keys are first turned into entries by listedItems().
 */
#include "app/views/sidebar/window_sidebar.h"

#include "app/l10n/app/app_localizations.h"
#include "app/shell/window/library_window_state.h"
#include "app/shell/window/window_actions.h"
#include "app/shell/window/window_context_menus.h"

namespace vellora::views {

namespace {

// Steps nobody waits for: a task runs on by itself once started.
void startStep(QCoro::Task<> task) {
  // QCoro starts the coroutine at the call and does not cancel it when the task object goes, so a
  // result or an exception reaches nobody here.
  Q_UNUSED(task);
}

// Looks the keys up in the order given and skips those the state does not list: three keys with
// one unlisted give two entries. An empty result makes the drop callbacks return without starting
// anything.
shell::WindowItems listedItems(const shell::LibraryWindowState& state, const QStringList& keys) {
  shell::WindowItems items;
  for (const QString& key : keys) {
    if (std::optional<library::MediaEntry> item = state.listedItem(key)) {
      items.push_back(std::move(*item));
    }
  }
  return items;
}

kit::AppMenuItem albumMenuItem(QString label, std::function<void()> action) {
  kit::AppMenuItem item;
  item.label = std::move(label);
  item.action = std::move(action);
  return item;
}

}  // namespace

std::vector<kit::AppMenuEntry> albumMenuEntries(const QWidget* context,
                                                std::function<void()> rename,
                                                std::function<void()> remove) {
  const auto texts = l10n::AppLocalizations::of(context);
  return {albumMenuItem(texts->renameAlbum(), std::move(rename)), kit::AppMenuSeparator{},
          albumMenuItem(texts->deleteAlbumEllipsis(), std::move(remove))};
}

LibrarySidebarInputs windowSidebarInputs(
    shell::LibraryWindowState& state,
    std::function<std::vector<kit::AppMenuEntry>(const AlbumSummary&)> albumMenu,
    std::function<void(const QString& folderKey, bool expanded)> folderToggled) {
  shell::LibraryWindowState* s = &state;
  // Asked for at each action and not once here, so a callback that runs later gets the host
  // context of that moment.
  const auto context = [s] { return shell::WindowContext(s->hostContext()); };
  LibrarySidebarInputs inputs;
  inputs.currentSection = state.navigation().currentSection();
  inputs.selectSection = [s](const shell::LibrarySection& section) {
    s->navigation().selectSection(section);
  };
  inputs.addFolder = [s] { startStep(shell::addFolder(*s)); };
  inputs.newAlbum = [s] {
    // Looked up at the click, so the answer fits the window's state then; an unset action does
    // nothing.
    if (const auto action = shell::windowActions(*s).newAlbum) action();
  };
  inputs.albumMenu = std::move(albumMenu);
  inputs.renameAlbum = [s, context](const AlbumSummary& album, const QString& name) {
    startStep(s->services().albums.rename(context(), album.id, name));
  };
  inputs.addDroppedItems = [s, context](const AlbumSummary& album, const QStringList& keys) {
    shell::WindowItems items = listedItems(*s, keys);
    if (items.empty()) return;
    startStep(s->services().albums.addItems(context(), album.id, std::move(items), album.name));
  };
  inputs.createAlbumFromDroppedItems = [s](const QStringList& keys) {
    shell::WindowItems items = listedItems(*s, keys);
    if (items.empty()) return;
    startStep(shell::createAlbum(*s, std::move(items)));
  };
  inputs.reorderAlbums = [s](std::vector<qint64> ids) {
    startStep(s->services().albums.reorder(std::move(ids)));
  };
  inputs.folderToggled = std::move(folderToggled);
  inputs.folderMenu = [s](const QString& key, QPoint at) {
    startStep(shell::showFolderContextMenu(*s, key, at));
  };
  // Points into the state, while currentSection above is a copy taken now.
  inputs.editing = &state.albumBeingRenamed();
  if (const auto& card = state.services().accountCard) {
    inputs.accountCard =
        card([s] { shell::openSettings(*s, shell::WindowSettingsSection::account); },
             [s] { shell::openSettings(*s, shell::WindowSettingsSection::backup); },
             [s] { shell::openSettings(*s, shell::WindowSettingsSection::appearance); });
  }
  return inputs;
}

}  // namespace vellora::views
