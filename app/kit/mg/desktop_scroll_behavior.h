#pragma once

#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/mg/scrollbar.h"

#include <QAbstractScrollArea>

namespace vellora::kit {

// The app's scroll behaviour: vertical scroll views on the desktop platforms (Linux, macOS,
// Windows) get the kit scrollbar bound to their scroll position; every other case keeps the
// toolkit's own scroll bars.
struct DesktopScrollBehavior {
  static bool usesKitScrollbar(Qt::Orientation axis, MgTargetPlatform platform);

  // Lays the kit scrollbar over `area` when its platform takes one, and returns it; else
  // leaves the area as it is and returns null.
  static MgScrollbar* apply(QAbstractScrollArea* area, MgScrollbar::LabelCallback label = {},
                            TimerScheduler* timers = nullptr);
};

}  // namespace vellora::kit
