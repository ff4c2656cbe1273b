/*
 * Answers which modifier keys are held at the moment of the call, not when some event was made.
 * Each question goes to a keyboard object, which returns its whole set of held keys, and the left
 * and right variants are then looked up in it. The object is the one last installed, or else one
 * that reads the platform through Qt.
 */
#include "app/kit/mg/hardware_keyboard.h"

#include <QGuiApplication>

namespace vellora::kit {

namespace {

class SystemKeyboard final : public HardwareKeyboard {
 public:
  QSet<LogicalKey> logicalKeysPressed() const override {
    // Asks the window system directly; keyboardModifiers() would give the state as of the last
    // event Qt handled.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    QSet<LogicalKey> keys;
    if (held & Qt::ShiftModifier) keys.insert(LogicalKey::shiftLeft);
    if (held & Qt::AltModifier) keys.insert(LogicalKey::altLeft);
    if (held & Qt::ControlModifier) keys.insert(LogicalKey::controlLeft);
    if (held & Qt::MetaModifier) keys.insert(LogicalKey::metaLeft);
    return keys;
  }
};

const HardwareKeyboard* installed = nullptr;

bool eitherSide(const HardwareKeyboard& keyboard, LogicalKey left, LogicalKey right) {
  return isLogicalKeyPressed(keyboard, left) || isLogicalKeyPressed(keyboard, right);
}

}  // namespace

const HardwareKeyboard& HardwareKeyboard::current() {
  // Built on first use and kept until the process ends, so the returned reference stays valid.
  static const SystemKeyboard system;
  return installed ? *installed : system;
}

void HardwareKeyboard::setCurrent(const HardwareKeyboard* keyboard) {
  installed = keyboard;
}

bool isLogicalKeyPressed(const HardwareKeyboard& keyboard, LogicalKey key) {
  return keyboard.logicalKeysPressed().contains(key);
}

bool isShiftPressed(const HardwareKeyboard& keyboard) {
  return eitherSide(keyboard, LogicalKey::shiftLeft, LogicalKey::shiftRight);
}

bool isAltPressed(const HardwareKeyboard& keyboard) {
  return eitherSide(keyboard, LogicalKey::altLeft, LogicalKey::altRight);
}

bool isControlPressed(const HardwareKeyboard& keyboard) {
  return eitherSide(keyboard, LogicalKey::controlLeft, LogicalKey::controlRight);
}

bool isMetaPressed(const HardwareKeyboard& keyboard) {
  return eitherSide(keyboard, LogicalKey::metaLeft, LogicalKey::metaRight);
}

}  // namespace vellora::kit
