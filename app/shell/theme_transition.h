#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/kit/qf/font_family.h"
#include "app/kit/qf/palette.h"

#include <optional>

class QWidget;

namespace vellora::shell {

// Moves the app's theme to a new one over 200 ms instead of at once: each frame installs, on the
// host, the app theme of the new brightness built from the palette shown when the move began
// mixed toward the new palette; the last frame installs the new theme itself. The first theme,
// and a change that leaves the palette as it is (a font), apply at once. A new move while one
// runs starts from what is shown. The host must outlive it. UI thread only.
class ThemeTransition {
 public:
  static constexpr qint64 kDurationMs = 200;
  static constexpr qint64 kFrameMs = 16;

  ThemeTransition(QWidget* host, kit::TimerScheduler& timers) : host_(host), timers_(timers) {}
  ThemeTransition(const ThemeTransition&) = delete;
  ThemeTransition& operator=(const ThemeTransition&) = delete;

  void moveTo(kit::QfBrightness brightness, const kit::QfPalette& palette,
              kit::QfFontFamily family);
  bool running() const { return frames_.isActive(); }

 private:
  void frame();
  void install(const kit::QfPalette& palette);

  QWidget* host_;
  kit::TimerScheduler& timers_;
  bool installed_ = false;
  std::optional<kit::QfPalette> from_;
  std::optional<kit::QfPalette> to_;
  kit::QfBrightness brightness_ = kit::QfBrightness::light;
  kit::QfFontFamily family_ = kit::QfFontFamily::notoSans;
  qint64 startedMs_ = 0;
  kit::Timer frames_;
};

}  // namespace vellora::shell
