/*
 * Repackages the window's callbacks for two users: the menu bar, which keeps the whole set plus
 * the values its entries show, and the key bindings, which take only the commands that have a key.
 * The section callbacks arrive as pairs of a section and an action and leave as an array with
 * fixed positions.
 */
#include "app/shell/menu/menu_callbacks.h"

namespace vellora::shell {

namespace {

// The position of a fixed section among the six section commands, or -1.
int sectionPosition(SectionKind kind) {
  switch (kind) {
    case SectionKind::timeline:
      return 0;
    case SectionKind::calendar:
      return 1;
    case SectionKind::favourites:
      return 2;
    case SectionKind::videos:
      return 3;
    case SectionKind::hidden:
      return 4;
    case SectionKind::cloudTrash:
      return 5;
    case SectionKind::album:
    case SectionKind::folder:
      break;
  }
  return -1;
}

}  // namespace

MenuCallbacks MenuCallbacks::from(WindowActions actions, bool inHidden) {
  MenuCallbacks callbacks;
  callbacks.order = actions.newestFirstCurrent ? views::TimelineOrder::newestFirst
                                               : views::TimelineOrder::oldestFirst;
  callbacks.backupPaused = actions.backupPaused;
  callbacks.inHidden = inHidden;
  // Moved last, because the lines above still read flags from `actions`, which must not be relied
  // on after the move.
  callbacks.actions = std::move(actions);
  return callbacks;
}

KeyboardActions KeyboardActions::from(const WindowActions& a) {
  KeyboardActions k;
  k.addFolder = a.addFolder;
  k.newAlbum = a.newAlbum;
  k.rescanAll = a.rescanAll;
  k.reveal = a.reveal;
  k.undo = a.undo;
  k.copy = a.copy;
  k.favourite = a.favourite;
  k.addToAlbum = a.addToAlbum;
  k.hide = a.hide;
  k.download = a.download;
  k.selectAll = a.selectAll;
  k.deselectAll = a.deselectAll;
  k.selectDay = a.selectDay;
  for (const auto& [section, action] : a.sections) {
    const int position = sectionPosition(section.kind());
    // Albums and folders give -1 and are skipped; videos lands in slot 3. A slot that no entry
    // fills stays an empty function, which windowActionMap tests for.
    if (position >= 0) k.sections[std::size_t(position)] = action;
  }
  k.filter = a.filter;
  k.zoomIn = a.zoomIn;
  k.zoomOut = a.zoomOut;
  k.actualSize = a.actualSize;
  k.toggleSidebar = a.toggleSidebar;
  k.toggleInspector = a.toggleInspectorOrInfo;
  k.fullScreen = a.toggleFullScreen;
  k.keyboardShortcuts = a.keyboardShortcuts;
  k.settings = a.openSettings;
  k.closeWindow = a.closeWindow;
  k.quit = a.quit;
  return k;
}

}  // namespace vellora::shell
