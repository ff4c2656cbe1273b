/*
 * Pure arithmetic for one layout pass: eases both animation values, takes overflow from the
 * inspector first and the sidebar second, then derives boxes, dividers, content and handles from
 * the reduced widths.
 */
#include "app/shell/window/main_layout_geometry.h"

#include <QPointF>

#include <algorithm>

namespace vellora::shell {

QEasingCurve paneCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.645, 0.045), QPointF(0.355, 1.0), QPointF(1, 1));
  return curve;
}

MainLayoutGeometry layoutMainPanes(double available, double sidebarWidth, double inspectorWidth,
                                   double sidebarValue, double inspectorValue) {
  static const QEasingCurve curve = paneCurve();
  const double s = curve.valueForProgress(std::clamp(sidebarValue, 0.0, 1.0));
  const double i = curve.valueForProgress(std::clamp(inspectorValue, 0.0, 1.0));
  double sw = std::clamp(sidebarWidth, kSidebarMinWidth, kSidebarMaxWidth);
  double iw = std::clamp(inspectorWidth, kInspectorMinWidth, kInspectorMaxWidth);

  // The 2 reserves both dividers, even while a pane is closed. With 1000 available and open panes
  // of 240 and 320, the overflow is 42: the inspector gives 40 and stops at 280, the sidebar gives
  // 2, and the content gets 480.
  double overflow = sw * s + iw * i + 2 + kMinContentWidth - available;
  if (overflow > 0 && i > 0) {
    // Dividing by the open fraction turns visible pixels into pane width: half open, 10 pixels of
    // overflow cost 20 of width.
    const double given = std::min(overflow / i, iw - kInspectorMinWidth);
    iw -= given;
    overflow -= given * i;
  }
  if (overflow > 0 && s > 0) sw -= std::min(overflow / s, sw - kSidebarMinWidth);

  MainLayoutGeometry g;
  g.sidebarWidth = sw;
  g.inspectorWidth = iw;
  g.sidebarBox = sw * s;
  g.inspectorBox = iw * i;
  g.sidebarDivider = sidebarValue > 0;
  g.inspectorDivider = inspectorValue > 0;
  g.contentLeft = g.sidebarBox + (g.sidebarDivider ? 1 : 0);
  g.contentWidth =
      std::max(0.0, available - g.contentLeft - g.inspectorBox - (g.inspectorDivider ? 1 : 0));
  // Tests the raw value, so a handle exists only at rest fully open; a 240 box puts it at 236.5.
  if (sidebarValue == 1) g.sidebarHandleLeft = g.sidebarBox + 0.5 - kResizeHandleWidth / 2;
  if (inspectorValue == 1) g.inspectorHandleRight = g.inspectorBox + 0.5 - kResizeHandleWidth / 2;
  return g;
}

}  // namespace vellora::shell
