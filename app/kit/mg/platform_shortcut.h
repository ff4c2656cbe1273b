#pragma once

#include "app/core/value.h"

#include <QtGlobal>

#include <tuple>

class QKeyEvent;
class QWidget;

namespace vellora::kit {

// The platforms a control can be drawn for. Apple's two platforms share one shortcut family.
enum class MgTargetPlatform { linuxDesktop, windows, macOS, iOS };

inline bool isAppleTarget(MgTargetPlatform platform) {
  return platform == MgTargetPlatform::macOS || platform == MgTargetPlatform::iOS;
}

// The platform that `context` is drawn for: macOS inside an Apple build or under the Apple
// preview property (kApplePlatformProperty), Windows under the Windows preview property
// (kWindowsPlatformProperty, previews and tests of the Windows wording), else the platform
// of the build. UI thread only.
inline constexpr const char* kWindowsPlatformProperty = "vellora_windows_platform";
MgTargetPlatform targetPlatformOf(const QWidget* context);

// One key with the modifiers that must be held, in the logical sense: `meta` is Command on
// Apple platforms and the Windows key elsewhere, `control` is always Control. The Num Lock
// state never matters and key repeats trigger it too. A plain value.
struct KeyActivator {
  Qt::Key key = Qt::Key_unknown;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;

  // Whether the key press (a repeat included) is this activator: the same key and exactly
  // these modifiers, whatever the keypad and Num Lock state.
  bool matches(const QKeyEvent& event) const;

  auto fields() const { return std::tie(key, control, shift, alt, meta); }
  VELLORA_VALUE(KeyActivator)
};

// One shortcut of the app defined for both platform families: Command-based on Apple platforms,
// Control-based elsewhere. Immutable.
class PlatformShortcut {
 public:
  // Command+key on Apple platforms, Control+key elsewhere, with Shift and Alt as given.
  explicit PlatformShortcut(Qt::Key key, bool shift = false, bool alt = false);
  // Two families with different keys (Command+Shift+W against Alt+F4).
  PlatformShortcut(KeyActivator apple, KeyActivator other);

  const KeyActivator& apple() const { return apple_; }
  const KeyActivator& other() const { return other_; }
  const KeyActivator& formFor(MgTargetPlatform platform) const {
    return isAppleTarget(platform) ? apple_ : other_;
  }

  // Two shortcuts of the app's table; the window's bindings define the others.
  static PlatformShortcut newAlbum() { return PlatformShortcut(Qt::Key_N); }
  static PlatformShortcut addFolder() { return PlatformShortcut(Qt::Key_O, /*shift=*/true); }

  auto fields() const { return std::tie(apple_, other_); }
  VELLORA_VALUE(PlatformShortcut)

 private:
  KeyActivator apple_;
  KeyActivator other_;
};

}  // namespace vellora::kit
