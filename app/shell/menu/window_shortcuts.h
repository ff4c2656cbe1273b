#pragma once

#include "app/kit/mg/platform_shortcut.h"

namespace vellora::shell {

// The library window's shortcuts: the menu bar shows them, the window binds most of them and
// the shortcuts sheet lists them. Command-based on Apple platforms, Control-based elsewhere,
// except where a row pairs two different keys.
struct WindowShortcuts {
  using Shortcut = kit::PlatformShortcut;

  static Shortcut addFolder() { return Shortcut(Qt::Key_O, /*shift=*/true); }
  static Shortcut newAlbum() { return Shortcut(Qt::Key_N); }
  static Shortcut rescanAll() { return Shortcut(Qt::Key_R, /*shift=*/true); }
  static Shortcut reveal() { return Shortcut(Qt::Key_R, false, /*alt=*/true); }
  // Command+Shift+W against Alt+F4 (left to the desktop: bound on Apple platforms only).
  static Shortcut closeWindow();
  static Shortcut settings() { return Shortcut(Qt::Key_Comma); }
  static Shortcut quit() { return Shortcut(Qt::Key_Q); }
  static Shortcut undo() { return Shortcut(Qt::Key_Z); }
  static Shortcut copy() { return Shortcut(Qt::Key_C); }
  static Shortcut selectAll() { return Shortcut(Qt::Key_A); }
  static Shortcut deselectAll() { return Shortcut(Qt::Key_A, /*shift=*/true); }
  static Shortcut selectDay() { return Shortcut(Qt::Key_A, false, /*alt=*/true); }
  // The fixed sections by position, 0 (timeline) to 5 (cloud trash): the keys 1 to 6.
  static Shortcut section(int index);
  static Shortcut filter() { return Shortcut(Qt::Key_F, /*shift=*/true); }
  static Shortcut zoomIn() { return Shortcut(Qt::Key_Equal); }
  static Shortcut zoomOut() { return Shortcut(Qt::Key_Minus); }
  static Shortcut actualSize() { return Shortcut(Qt::Key_0); }
  static Shortcut toggleSidebar() { return Shortcut(Qt::Key_Backslash); }
  static Shortcut toggleInspector() { return Shortcut(Qt::Key_I); }
  // Control+Command+F against F11.
  static Shortcut fullScreen();
  // Enter on every platform.
  static Shortcut open();
  static Shortcut favourite() { return Shortcut(Qt::Key_Period); }
  static Shortcut addToAlbum() { return Shortcut(Qt::Key_N, false, /*alt=*/true); }
  static Shortcut hide() { return Shortcut(Qt::Key_L); }
  static Shortcut download() { return Shortcut(Qt::Key_D, /*shift=*/true); }
  // Backspace against Delete.
  static Shortcut moveToTrash();
  static Shortcut keyboardShortcuts() { return Shortcut(Qt::Key_Slash); }
};

}  // namespace vellora::shell
