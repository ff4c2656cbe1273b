/*
 * Draws a shortcut's label with digits in cells of equal width. The label and the style are worked
 * out afresh whenever size or painting needs them, so both follow the widget's current place in
 * the tree. Measuring and drawing split the text the same way, into digits and runs of other
 * characters, and must stay in step or the drawn text would not fit the size hint.
 */
#include "app/kit/mg/shortcut_text.h"

#include "app/kit/mg/shortcut_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

// The cell must hold the widest of the ten digits, since fonts may give them different advances.
double widestDigit(const QFontMetricsF& metrics) {
  double widest = 0;
  for (char c = '0'; c <= '9'; ++c) {
    widest = std::max(widest, metrics.horizontalAdvance(QChar::fromLatin1(c)));
  }
  return widest;
}

}  // namespace

// Qt 6.4 has no switch for the "tnum" feature, so runs of text are laid out by hand: other
// characters at their own advance, digits in equal cells.
double tabularTextWidth(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  const double cell = widestDigit(metrics);
  double width = 0;
  QString run;
  for (const QChar c : text) {
    if (c.isDigit()) {
      // The run before the digit is measured whole, which keeps its kerning; an empty run adds
      // nothing. "F11" comes to the advance of "F" plus two cells.
      width += metrics.horizontalAdvance(run) + cell;
      run.clear();
    } else {
      run += c;
    }
  }
  return width + metrics.horizontalAdvance(run);
}

void drawTabularText(QPainter& painter, const QRectF& rect, const QString& text,
                     const QFont& font) {
  const QFontMetricsF metrics(font);
  const double cell = widestDigit(metrics);
  // Centres the line vertically: with height 20, font height 14 and ascent 11, the baseline lies 3
  // + 11 = 14 below the top.
  const double baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
  painter.setFont(font);
  double x = rect.left();
  QString run;
  // Draws the pending run at x and moves x past it, so it must be called before each digit is
  // placed.
  const auto flush = [&] {
    if (run.isEmpty()) return;
    painter.drawText(QPointF(x, baseline), run);
    x += metrics.horizontalAdvance(run);
    run.clear();
  };
  for (const QChar c : text) {
    if (!c.isDigit()) {
      run += c;
      continue;
    }
    flush();
    const double advance = metrics.horizontalAdvance(c);
    // Centres the digit in its cell: a digit 6 wide in a cell of 8 starts 1 further right.
    painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
    x += cell;
  }
  // Text after the last digit, or text without digits, is still pending here.
  flush();
}

MgShortcutText::MgShortcutText(PlatformShortcut shortcut, std::optional<QfTextStyle> style,
                               QWidget* parent)
    : QWidget(parent), shortcut_(std::move(shortcut)), style_(std::move(style)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(text());
}

QString MgShortcutText::text() const {
  return shortcutLabel(shortcut_, targetPlatformOf(this));
}

QfTextStyle MgShortcutText::effectiveStyle() const {
  if (style_) return *style_;
  return QfTypography::style(this, 12, QfPalette::of(this).secondaryText());
}

QSize MgShortcutText::sizeHint() const {
  const QFont font = effectiveStyle().toFont();
  // Rounded up, because cutting a width of 23.2 to 23 would clip the last character.
  return QSize(static_cast<int>(std::ceil(tabularTextWidth(text(), font))),
               static_cast<int>(std::ceil(QFontMetricsF(font).height())));
}

void MgShortcutText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QfTextStyle style = effectiveStyle();
  painter.setPen(style.color ? style.color->toQColor() : palette().color(QPalette::WindowText));
  drawTabularText(painter, rect(), text(), style.toFont());
}

void MgShortcutText::changeEvent(QEvent* event) {
  // A move under another themed place or platform property may change the label or its font.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange) {
    // The accessible name is a stored copy of the label, so it has to be set again; updateGeometry
    // makes the parent layout ask for the new size hint.
    setAccessibleName(text());
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace vellora::kit
