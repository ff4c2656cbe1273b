/*
 * Lays out text with equal-width digits by measuring and placing each digit itself.
 * drawTabularLine() ties the steps together: it shortens the text if the style asks for it,
 * measures the result to align it, then draws it at the computed baseline. All steps must use
 * metrics of the font set on the painter, or cells and glyphs drift apart.
 */
#include "app/kit/qf/tabular_text.h"

#include <QPainter>

#include <algorithm>

namespace vellora::kit {

double tabularDigitCell(const QFontMetricsF& metrics) {
  double widest = 0;
  for (char c = '0'; c <= '9'; ++c) widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
  return widest;
}

double tabularWidth(const QString& text, const QFontMetricsF& metrics) {
  const double cell = tabularDigitCell(metrics);
  double width = 0;
  // With a cell of 8 and a colon of 3, "12:30" is 4 * 8 + 3 = 35 wide, whichever digits it holds.
  for (const QChar c : text) width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
  return width;
}

void drawTabular(QPainter& painter, QPointF origin, const QString& text,
                 const QFontMetricsF& metrics) {
  const double cell = tabularDigitCell(metrics);
  double x = origin.x();
  QString run;  // non-digits are drawn in runs, so that their kerning and shaping stay
  const auto flush = [&] {
    if (run.isEmpty()) return;
    painter.drawText(QPointF(x, origin.y()), run);
    x += metrics.horizontalAdvance(run);
    run.clear();
  };
  for (const QChar c : text) {
    if (!c.isDigit()) {
      run += c;
      continue;
    }
    // The pending run goes first, because drawing it moves x to where this digit's cell begins.
    flush();
    const double advance = metrics.horizontalAdvance(c);
    // A digit 6 wide in a cell of 8 starts 1 to the right.
    painter.drawText(QPointF(x + (cell - advance) / 2, origin.y()), QString(c));
    x += cell;
  }
  // Draws what follows the last digit.
  flush();
}

QString elideTabular(const QString& text, const QFontMetricsF& metrics, double width) {
  if (tabularWidth(text, metrics) <= width) return text;
  const QString ellipsis(QChar(0x2026));
  // Negative when even the ellipsis does not fit; the loop then keeps nothing and the ellipsis is
  // returned alone.
  const double room = width - metrics.horizontalAdvance(ellipsis);
  QString kept;
  double used = 0;
  const double cell = tabularDigitCell(metrics);
  for (const QChar c : text) {
    const double advance = c.isDigit() ? cell : metrics.horizontalAdvance(c);
    if (used + advance > room) break;
    kept += c;
    used += advance;
  }
  return kept + ellipsis;
}

void drawTabularLine(QPainter& painter, const QRectF& rect, const QString& text,
                     const QfTextStyle& style, Qt::Alignment alignment) {
  const QFont font = style.toFont();
  const QFontMetricsF metrics(font);
  const QString shown = style.ellipsis ? elideTabular(text, metrics, rect.width()) : text;
  const double width = tabularWidth(shown, metrics);
  double x = rect.left();
  if (alignment & Qt::AlignRight) x = rect.right() - width;
  if (alignment & Qt::AlignHCenter) x = rect.center().x() - width / 2;
  // Centres the font's full height, then steps down to the baseline: in a rect from 0 to 20,
  // height 16 and ascent 12 give 10 - 8 + 12 = 14.
  double baseline = rect.center().y() - metrics.height() / 2 + metrics.ascent();
  if (alignment & Qt::AlignTop) baseline = rect.top() + metrics.ascent();
  painter.save();
  painter.setFont(font);
  if (style.color) painter.setPen(style.color->toQColor());
  // Cuts off text that is too long and was not elided, while keeping any clip the caller had set.
  painter.setClipRect(rect, Qt::IntersectClip);
  drawTabular(painter, QPointF(x, baseline), shown, metrics);
  painter.restore();
}

}  // namespace vellora::kit
