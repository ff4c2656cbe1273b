/*
 * Keeps the keyboard mode flag current by watching the application's events: a key press sets it,
 * a mouse, touch or tablet press clears it, and a signal goes out only when the value flips.
 */
#include "app/kit/mg/keyboard_mode.h"

#include <QCoreApplication>
#include <QEvent>

namespace vellora::kit {

namespace {

class KeyboardModeFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        MgKeyboardMode::set(true);
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        MgKeyboardMode::set(false);
        break;
      default:
        break;
    }
    return false;
  }
};

bool filterInstalled = false;

}  // namespace

MgKeyboardMode& MgKeyboardMode::instance() {
  // Created on first use and never deleted, so references to it stay valid until the process ends.
  static MgKeyboardMode* mode = new MgKeyboardMode();
  return *mode;
}

void MgKeyboardMode::set(bool value) {
  MgKeyboardMode& mode = instance();
  if (mode.value_ == value) return;
  mode.value_ = value;
  emit mode.changed(value);
}

void MgKeyboardMode::installHooks() {
  // Without an application the flag stays false, so a later call can still install the filter.
  if (filterInstalled || !QCoreApplication::instance()) return;
  filterInstalled = true;
  QCoreApplication::instance()->installEventFilter(
      new KeyboardModeFilter(QCoreApplication::instance()));
}

bool MgKeyboardMode::hooksInstalled() {
  return filterInstalled;
}

}  // namespace vellora::kit
