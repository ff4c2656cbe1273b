#pragma once

#include <QObject>

namespace vellora::kit {

// The app-wide keyboard mode: false (pointer mode) at first, true after any key press, false
// again at the next pointer press anywhere. Focus rings show only while it is true. One
// instance for the process, UI thread only.
class MgKeyboardMode : public QObject {
  Q_OBJECT

 public:
  static MgKeyboardMode& instance();
  static bool value() { return instance().value_; }
  static void set(bool value);

  // Installs, once for the process, the application-wide filter that follows key and pointer
  // presses. The filter only watches: every event continues to its receiver unchanged.
  // Called by the first interactive control; needs a QCoreApplication.
  static void installHooks();
  static bool hooksInstalled();

 signals:
  void changed(bool keyboardMode);

 private:
  MgKeyboardMode() = default;
  bool value_ = false;
};

}  // namespace vellora::kit
