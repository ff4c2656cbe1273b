/*
 * Builds text styles by copying and drawing from them: the with-methods and merged return changed
 * copies, toFont turns a style into a QFont, and drawStyledText paints one line with that font.
 * The painter is handed back in the state it arrived in.
 */
#include "app/kit/qf/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <cmath>

namespace vellora::kit {

QfTextStyle QfTextStyle::withSize(double value) const {
  QfTextStyle s = *this;
  s.size = value;
  return s;
}

QfTextStyle QfTextStyle::withWeight(int value) const {
  QfTextStyle s = *this;
  s.weight = value;
  return s;
}

QfTextStyle QfTextStyle::withColor(QfColor value) const {
  QfTextStyle s = *this;
  s.color = value;
  return s;
}

QfTextStyle QfTextStyle::withEllipsis(bool value) const {
  QfTextStyle s = *this;
  s.ellipsis = value;
  return s;
}

// A set size or weight counts even when it is 0. Ellipsis is the exception to overriding: the
// flags are joined with OR, so `over` can switch it on but not off.
QfTextStyle QfTextStyle::merged(const QfTextStyle& over) const {
  QfTextStyle s = *this;
  if (!over.family.isEmpty()) s.family = over.family;
  if (over.size) s.size = over.size;
  if (over.weight) s.weight = over.weight;
  if (over.color) s.color = over.color;
  s.ellipsis = s.ellipsis || over.ellipsis;
  return s;
}

QFont QfTextStyle::toFont() const {
  QFont font;
  QStringList families;
  if (!family.isEmpty()) families << family;
  families << QStringLiteral("Noto Sans CJK JP");
  font.setFamilies(families);
  // QFont takes whole pixels above zero, so 13.5 becomes 14, and 0.3 rounds to 0 and is raised to
  // 1.
  if (size) font.setPixelSize(std::max(1, static_cast<int>(std::lround(*size))));
  if (weight) font.setWeight(static_cast<QFont::Weight>(*weight));
  return font;
}

void drawStyledText(QPainter& painter, const QRectF& rect, const QString& text,
                    const QfTextStyle& style, Qt::Alignment alignment) {
  painter.save();
  const QFont font = style.toFont();
  painter.setFont(font);
  if (style.color) painter.setPen(style.color->toQColor());
  // Measured with the same font that is set on the painter; otherwise the cut would not match the
  // drawn width.
  const QString shown =
      style.ellipsis ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()) : text;
  painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
  painter.restore();
}

}  // namespace vellora::kit
