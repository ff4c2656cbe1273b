/*
 * Moves the host from the palette it shows to a new one by installing a blended theme on each
 * timer tick, until the elapsed time reaches the duration and the exact target goes in.
 */
#include "app/shell/theme_transition.h"

#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"

#include <algorithm>

namespace vellora::shell {

void ThemeTransition::moveTo(kit::QfBrightness brightness, const kit::QfPalette& palette,
                             kit::QfFontFamily family) {
  brightness_ = brightness;
  family_ = family;
  to_ = palette;
  const kit::QfThemeScope* scope = kit::QfThemeScope::scopeOf(host_);
  const kit::QfPalette* shown =
      installed_ && scope && scope->theme().palette ? scope->theme().palette.get() : nullptr;
  // With nothing shown yet, or equal roles, there is nothing to blend.
  if (!shown || shown->roles() == palette.roles()) {
    frames_.cancel();
    install(palette);
    return;
  }
  // Copied because each frame installs another theme; a move begun midway starts from the blend on
  // screen.
  from_ = *shown;
  startedMs_ = timers_.clock().monotonicMs();
  frames_ = timers_.periodic(kFrameMs, [this] { frame(); });
}

void ThemeTransition::frame() {
  const qint64 elapsed = timers_.clock().monotonicMs() - startedMs_;
  if (elapsed >= kDurationMs) {
    frames_.cancel();
    install(*to_);
    return;
  }
  const double t = std::clamp(double(elapsed) / kDurationMs, 0.0, 1.0);
  install(from_->lerp(*to_, t));
}

void ThemeTransition::install(const kit::QfPalette& palette) {
  kit::QfThemeScope::install(host_, kit::buildAppTheme(brightness_, palette, family_));
  installed_ = true;
}

}  // namespace vellora::shell
