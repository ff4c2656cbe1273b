/*
 * Picks the kit scrollbar by orientation and platform, and creates one over a scroll area when the
 * area's platform qualifies.
 */
#include "app/kit/mg/desktop_scroll_behavior.h"

namespace vellora::kit {

bool DesktopScrollBehavior::usesKitScrollbar(Qt::Orientation axis, MgTargetPlatform platform) {
  if (axis != Qt::Vertical) return false;
  switch (platform) {
    case MgTargetPlatform::linuxDesktop:
    case MgTargetPlatform::macOS:
    case MgTargetPlatform::windows:
      return true;
    case MgTargetPlatform::iOS:
      return false;
  }
  // Reached by a platform value with no case above, which keeps the toolkit's own scroll bars.
  return false;
}

MgScrollbar* DesktopScrollBehavior::apply(QAbstractScrollArea* area,
                                          MgScrollbar::LabelCallback label,
                                          TimerScheduler* timers) {
  if (!usesKitScrollbar(Qt::Vertical, targetPlatformOf(area))) return nullptr;
  return new MgScrollbar(area, std::move(label), timers);
}

}  // namespace vellora::kit
