#pragma once

#include "app/shell/window/window_actions.h"
#include "app/views/state/library_view_state.h"

#include <array>
#include <functional>

namespace vellora::shell {

// What the menu bar is built from on every build of the window: the window's callbacks (an
// absent one shows its entry disabled) and the three values the entries show.
struct MenuCallbacks {
  WindowActions actions;
  views::TimelineOrder order = views::TimelineOrder::newestFirst;
  bool inHidden = false;      // the Hidden section is current: the hide entry reads "Unhide"
  bool backupPaused = false;  // paused by the user: the entry reads "Resume"

  static MenuCallbacks from(WindowActions actions, bool inHidden);
};

// The same action objects for the commands that have a key binding.
struct KeyboardActions {
  using Action = std::function<void()>;

  Action addFolder;
  Action newAlbum;
  Action rescanAll;
  Action reveal;
  Action undo;
  Action copy;
  Action favourite;
  Action addToAlbum;
  Action hide;
  Action download;
  Action selectAll;
  Action deselectAll;
  Action selectDay;
  // By position: timeline, calendar, favourites, videos, Hidden, cloud trash.
  std::array<Action, 6> sections;
  Action filter;
  Action zoomIn;
  Action zoomOut;
  Action actualSize;
  Action toggleSidebar;
  Action toggleInspector;
  Action fullScreen;
  Action keyboardShortcuts;
  Action settings;
  Action closeWindow;
  Action quit;

  static KeyboardActions from(const WindowActions& actions);
};

}  // namespace vellora::shell
