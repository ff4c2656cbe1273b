#pragma once

#include "app/kit/mg/platform_shortcut.h"

#include <QString>

#include <vector>

namespace vellora::kit {

// One row of the key label table: the key's symbol in the Apple form and its word elsewhere.
// `keypad` marks the rows of keys that Qt reports as the main key plus the keypad flag
// (Numpad Add, Numpad Subtract); their labels are those of the main keys.
struct ShortcutKeyLabel {
  Qt::Key key;
  bool keypad;
  QString symbol;
  QString word;
};

// The 30 keys whose labels are not Qt's own key names, in a fixed order. Built once, on first
// use; read-only afterwards.
const std::vector<ShortcutKeyLabel>& shortcutKeyLabels();

// The text of a shortcut for `platform`. Apple form: the marks of the required modifiers in
// the order ⌃⌥⇧⌘ followed by the key's symbol, all run together (⇧⌘K). Other form: the words
// Ctrl, Alt, Shift, Win, then the key's word, joined by "+" (Ctrl+Shift+K). A key without a
// row reads as Qt names it, upper-cased when that name is one character (F11, K).
QString shortcutLabel(const PlatformShortcut& shortcut, MgTargetPlatform platform);

}  // namespace vellora::kit
