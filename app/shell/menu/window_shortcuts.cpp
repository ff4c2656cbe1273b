/*
 * Defines the shortcuts that are computed or spelled out per platform, with the Apple key first
 * and the key for other platforms second.
 */
#include "app/shell/menu/window_shortcuts.h"

#include <QtGlobal>

namespace vellora::shell {

using kit::KeyActivator;

kit::PlatformShortcut WindowShortcuts::closeWindow() {
  return Shortcut(KeyActivator{.key = Qt::Key_W, .shift = true, .meta = true},
                  KeyActivator{.key = Qt::Key_F4, .alt = true});
}

kit::PlatformShortcut WindowShortcuts::section(int index) {
  // Qt's digit keys have consecutive codes, so position 2 gives Key_3. The clamp keeps the result
  // within 1 to 6: -1 gives Key_1 and 9 gives Key_6.
  return Shortcut(Qt::Key(Qt::Key_1 + qBound(0, index, 5)));
}

kit::PlatformShortcut WindowShortcuts::fullScreen() {
  return Shortcut(KeyActivator{.key = Qt::Key_F, .control = true, .meta = true},
                  KeyActivator{.key = Qt::Key_F11});
}

kit::PlatformShortcut WindowShortcuts::open() {
  return Shortcut(KeyActivator{.key = Qt::Key_Return}, KeyActivator{.key = Qt::Key_Return});
}

kit::PlatformShortcut WindowShortcuts::moveToTrash() {
  return Shortcut(KeyActivator{.key = Qt::Key_Backspace}, KeyActivator{.key = Qt::Key_Delete});
}

}  // namespace vellora::shell
