#pragma once

#include "app/kit/mg/menu_entries.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::kit {

class MgMenuPanel;

// The desktop kit's pop-up menu, shown as free layers of the window's OverlayHost.
//
// show() places the menu at a global position (kept inside the window), reveals it over 250 ms
// (at once under reduced motion), moves the focus into it on the next turn and finishes when
// the menu has closed: on activation (the menu closes, then the entry's action runs), Escape,
// or a press outside its panels, which still reaches what lies below. After closing, the menu
// leaves and the focus goes back on the next turn.
//
// One process-wide pointer route counts every press of the app. When a menu closes during a
// primary press on its own owner, that press is remembered, and a show() for the same owner at
// the same press count (the click that ends on the button which opened the menu) opens nothing:
// clicking a menu's button while the menu is open closes it for good.
// UI thread only.
struct MgContextMenuOptions {
  // Runs with the root panel before it shows, so that a caller (a dropdown) can narrow it,
  // anchor it elsewhere or highlight an entry.
  std::function<void(MgMenuPanel&)> prepare{};
};

class MgContextMenu {
 public:
  using Options = MgContextMenuOptions;

  static QCoro::Task<> show(QWidget* owner, std::vector<AppMenuEntry> entries,
                            QPoint globalPosition, Options options = {});

  // The pointer route's counters (for tests and diagnostics).
  struct PressState {
    bool pointerRouteRegistered = false;
    int pressCount = 0;
    bool pointerDown = false;
    std::optional<QPoint> lastPressPosition;
    Qt::MouseButtons lastPressButtons;
    QPointer<QWidget> closedByPressOwner;
    std::optional<int> closedByPressCount;
  };
  static const PressState& pressState();
};

}  // namespace vellora::kit
