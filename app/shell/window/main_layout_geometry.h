#pragma once

#include <QEasingCurve>

#include <optional>

namespace vellora::shell {

// Sizes of the library window's three panes.
inline constexpr double kMinContentWidth = 480;
inline constexpr double kWideLayoutWidth = 1100;
inline constexpr double kSidebarMinWidth = 200;
inline constexpr double kSidebarMaxWidth = 480;
inline constexpr double kInspectorMinWidth = 280;
inline constexpr double kInspectorMaxWidth = 480;
// A drag that would take a pane this far below its minimum closes the pane instead.
inline constexpr double kCollapseSlack = 48;
inline constexpr double kResizeHandleWidth = 8;

// The ease-in-out cubic (0.645, 0.045, 0.355, 1) of the pane animations.
QEasingCurve paneCurve();

// Where one layout pass puts the panes, for an available width and the panes' widths and
// animation values (0 hidden .. 1 shown, before the curve).
struct MainLayoutGeometry {
  double sidebarWidth = 0;    // the width the sidebar is laid out at, after giving up overflow
  double inspectorWidth = 0;  // the same for the inspector
  double sidebarBox = 0;      // the visible part of the sidebar: sidebarWidth × curved value
  double inspectorBox = 0;
  bool sidebarDivider = false;  // a 1-pixel divider right of the sidebar
  bool inspectorDivider = false;
  double contentLeft = 0;
  double contentWidth = 0;
  std::optional<double> sidebarHandleLeft;     // only while the sidebar is fully open
  std::optional<double> inspectorHandleRight;  // distance from the right side
};

// One layout pass. Side panes are clamped to their limits, then, while they would leave the
// content less than its minimum, the inspector and then the sidebar give up width down to their
// minimums (each in proportion to how far it is open).
MainLayoutGeometry layoutMainPanes(double available, double sidebarWidth, double inspectorWidth,
                                   double sidebarValue, double inspectorValue);

}  // namespace vellora::shell
