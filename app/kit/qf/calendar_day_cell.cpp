/*
 * Paints a day in one pass from its stored data, with no animation or input handling. The circle
 * comes first and settles the base text colour, fading then adjusts that colour, and the number
 * and marker dots go on top.
 */
#include "app/kit/qf/calendar_day_cell.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QLocale>
#include <QPainter>

namespace vellora::kit {

namespace {
constexpr double kDot = 4;
constexpr double kDotGap = 2;
}  // namespace

QfCalendarDayCell::QfCalendarDayCell(QfCalendarDayCellData data, QWidget* parent)
    : QWidget(parent), data_(std::move(data)) {
  setAccessibleName(QLocale().toString(data_.date.date(), QLocale::LongFormat));
}

void QfCalendarDayCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const QRectF circle((width() - kSize) / 2.0, 0, kSize, kSize);
  QfColor text = palette.calendarDayText();
  if (data_.selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.calendarSelectedDayFill().toQColor());
    painter.drawEllipse(circle);
    text = palette.calendarSelectedDayText();
  } else if (data_.today) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.calendarTodayFill().toQColor());
    painter.drawEllipse(circle);
  }
  // Only the number fades; the circle is already painted and the dots keep their own colours.
  // Disabled takes precedence, so a disabled day outside the month gets 0.3, not 0.3 * 0.4.
  if (!data_.enabled) {
    text = text.withAlpha(text.a * 0.3);
  } else if (data_.outsideMonth) {
    text = text.withAlpha(text.a * 0.4);
  }
  drawStyledText(painter, circle, QString::number(data_.date.date().day()),
                 QfTypography::style(this, 14, text, data_.today ? 600 : 400), Qt::AlignCenter);
  const auto count = data_.markerColors.size();
  // Two dots span 2 * 4 + 2 = 10 and start 5 left of centre.
  double x = width() / 2.0 - (count * kDot + (count - 1) * kDotGap) / 2;
  painter.setPen(Qt::NoPen);
  for (const QfColor& color : data_.markerColors) {
    painter.setBrush(color.toQColor());
    painter.drawEllipse(QRectF(x, kSize + 1, kDot, kDot));
    x += kDot + kDotGap;
  }
}

}  // namespace vellora::kit
