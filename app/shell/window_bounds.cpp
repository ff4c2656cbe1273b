/*
 * Holds the text forms and copying of the window layout values, and the test that decides whether
 * saved bounds can still be used on the present displays. That test works on rectangle edges in
 * screen coordinates through overlapOf().
 */
#include "app/shell/window_bounds.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::shell {
namespace {

// Numbers as the layout's text forms write them: "260.0", "1280.5".
QString number(double value) {
  const QString text = QString::number(value, 'g', 17);
  // 260 comes out of QString::number as "260" and gets ".0". Exponent forms such as "1e+17" are
  // left alone, and the test for 'n' does the same for "inf" and "nan".
  return text.contains(u'.') || text.contains(u'e') || text.contains(u'n') ? text : text + u".0"_s;
}

QString flag(bool value) {
  return value ? u"true"_s : u"false"_s;
}

// The overlap of two rectangles given by their edges; empty when they do not overlap.
struct Overlap {
  double width = 0;
  double height = 0;
  // Both sides are tested because disjoint rectangles give negative ones, and two negatives would
  // multiply to a positive area.
  bool positive() const { return width > 0 && height > 0; }
};

Overlap overlapOf(const QRectF& a, double left, double top, double right, double bottom) {
  return {std::min(a.right(), right) - std::max(a.left(), left),
          std::min(a.bottom(), bottom) - std::max(a.top(), top)};
}

}  // namespace

MgWindowBounds MgWindowBounds::fromRect(const QRectF& rect, bool maximized) {
  return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height(),
          maximized};
}

QString MgWindowBounds::toString() const {
  return u"MgWindowBounds(Rect.fromLTRB(%1, %2, %3, %4), maximized: %5)"_s.arg(
      number(left), number(top), number(right), number(bottom), flag(maximized));
}

MgWindowLayout MgWindowLayout::copyWith(const Changes& changes) const {
  MgWindowLayout copy = *this;
  // The outer optional says whether to replace the bounds, the inner one is the new value: an
  // outer optional holding an empty one clears them.
  if (changes.bounds) copy.bounds = *changes.bounds;
  if (changes.sidebarWidth) copy.sidebarWidth = *changes.sidebarWidth;
  if (changes.sidebarVisible) copy.sidebarVisible = *changes.sidebarVisible;
  if (changes.inspectorWidth) copy.inspectorWidth = *changes.inspectorWidth;
  if (changes.inspectorVisible) copy.inspectorVisible = *changes.inspectorVisible;
  return copy;
}

QString MgWindowLayout::toString() const {
  return u"MgWindowLayout(%1, sidebar: %2/%3, inspector: %4/%5)"_s.arg(
      bounds ? bounds->toString() : u"null"_s, number(sidebarWidth), flag(sidebarVisible),
      number(inspectorWidth), flag(inspectorVisible));
}

bool isWindowBoundsVisible(const MgWindowBounds& bounds, const QList<QRectF>& areas) {
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return false;
  if (areas.isEmpty()) return false;
  const double windowArea = (bounds.bottom - bounds.top) * (bounds.right - bounds.left);
  // The two conditions may be met by different displays: a window across two of them.
  bool enoughShown = false;
  bool stripReachable = false;
  for (const QRectF& area : areas) {
    const Overlap window = overlapOf(area, bounds.left, bounds.top, bounds.right, bounds.bottom);
    // A 1000 by 800 window needs 200000 of its 800000 on one display. If 250 of its width is on
    // screen at full height, 250 * 800 just meets that; 249 gives 199200 and fails. Shares on
    // several displays are not added up.
    if (window.positive() && window.width * window.height >= 0.25 * windowArea) {
      enoughShown = true;
    }
    // A window whose top is 28 above the display's upper edge has a strip overlap of height 0, so
    // it is refused even if all the rest is shown.
    const Overlap strip = overlapOf(area, bounds.left, bounds.top, bounds.right,
                                    bounds.top + kWindowTitleStripHeight);
    if (strip.positive()) stripReachable = true;
  }
  return enoughShown && stripReachable;
}

}  // namespace vellora::shell
