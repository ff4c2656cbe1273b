#pragma once

#include "app/kit/qf/text_style.h"

#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace vellora::kit {

// Tabular figures. Qt 6.4 has no switch for them, so every digit is laid out in a cell as wide
// as the font's widest digit; other characters keep their own advance. Counts and progress
// texts use this so that their width does not jump as the number changes.

// The width of the widest digit of the font.
double tabularDigitCell(const QFontMetricsF& metrics);
// The width of `text` with digits in equal cells.
double tabularWidth(const QString& text, const QFontMetricsF& metrics);
// Draws `text` from the baseline point `origin`, digits centred in their cells.
void drawTabular(QPainter& painter, QPointF origin, const QString& text,
                 const QFontMetricsF& metrics);
// `text` cut at the end with "…" so that its tabular width fits `width`; unchanged when it fits.
QString elideTabular(const QString& text, const QFontMetricsF& metrics, double width);
// One line of `text` in `rect` with the style's font and colour (the painter's pen when the
// style has none) and tabular digits, cut with "…" when the style asks for an ellipsis.
void drawTabularLine(QPainter& painter, const QRectF& rect, const QString& text,
                     const QfTextStyle& style,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

}  // namespace vellora::kit
