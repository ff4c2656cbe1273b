/*
 * Measures and paints one day header line. The layout works from the right: the button takes its
 * width first, then the count reserves its own, and the title gets what remains. Painting calls
 * the same layout, so a caller that tests the pointer against those rectangles with the same
 * arguments matches what is drawn.
 */
#include "app/views/grid/day_header_painter.h"

#include "app/kit/mg/button.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellora::views {

DayHeaderGeometry DayHeaderPainter::layout(const QRectF& row, const DayHeaderView& view,
                                           bool hovered, const QWidget* context) {
  const QRectF line = row.adjusted(kLeftSpace, kTopSpace, 0, 0);
  const QFontMetricsF titleMetrics(kit::QfTypography::title14(context).toFont());
  const QFontMetricsF countMetrics(kit::QfTypography::secondary12(context).toFont());
  // Centre of the line below the top space, not of the row: in a 44 px row it lies 8 + 18 = 26 px
  // down.
  const double centre = line.center().y();

  DayHeaderGeometry out;
  double right = line.right();
  if (showsButton(view, hovered)) {
    const QFontMetricsF buttonMetrics(kit::QfTypography::label13(context).toFont());
    const double width =
        std::max(kButtonMinWidth,
                 std::ceil(2 * kButtonPaddingX + buttonMetrics.horizontalAdvance(view.actionText)));
    out.button = QRectF(right - width, centre - kButtonHeight / 2, width, kButtonHeight);
    right -= width;
  }
  const double countWidth = std::ceil(kit::tabularWidth(view.countText, countMetrics));
  const double titleRoom = std::max(0.0, right - line.left() - kTitleGap - countWidth);
  const double titleWidth =
      std::min(std::ceil(titleMetrics.horizontalAdvance(view.title)), titleRoom);
  out.title =
      QRectF(line.left(), centre - titleMetrics.height() / 2, titleWidth, titleMetrics.height());
  const double countLeft = out.title.right() + kTitleGap;
  out.count = QRectF(countLeft, centre - countMetrics.height() / 2,
                     std::max(0.0, std::min(countWidth, right - countLeft)), countMetrics.height());
  return out;
}

void DayHeaderPainter::paint(QPainter& painter, const QRectF& row, const DayHeaderView& view,
                             bool hovered, bool buttonHovered, const QWidget* context) {
  const DayHeaderGeometry at = layout(row, view, hovered, context);
  // The hint, pen and brush set for the button must not leak into what the caller paints next.
  painter.save();
  // One pixel of slack, so that rounding does not elide a text that just fits.
  kit::drawStyledText(painter, at.title.adjusted(0, 0, 1, 0), view.title,
                      kit::QfTypography::title14(context).withEllipsis());
  kit::drawTabularLine(painter, at.count.adjusted(0, 0, 1, 0), view.countText,
                       kit::QfTypography::secondary12(context).withEllipsis());
  if (at.button) {
    const kit::QfPalette& palette = kit::QfPalette::of(context);
    const kit::MgButtonLook look = kit::MgButton::lookFor(
        palette, kit::MgButtonKind::text, false,
        buttonHovered ? kit::MgStates(kit::MgState::hovered) : kit::MgStates());
    const kit::QfColor fill = look.shownFill();
    // A fully transparent fill is skipped; the label alone is drawn.
    if (fill.a > 0) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill.toQColor());
      painter.drawRoundedRect(*at.button, kButtonRadius, kButtonRadius);
    }
    kit::drawStyledText(painter, *at.button, view.actionText,
                        kit::QfTypography::label13(context).withColor(look.label), Qt::AlignCenter);
  }
  painter.restore();
}

}  // namespace vellora::views
