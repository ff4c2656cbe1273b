/*
 * Lays out and paints a row made of a control and an optional label, and adds a checked value on
 * top. Size hints and painting share the box geometry and labelLines, so the height asked for
 * matches the lines drawn. QfToggleRow draws everything around the control and leaves the control
 * itself to paintControl; QfCheckableRow holds the value, reports it to accessibility and turns a
 * press into a request to change it.
 */
#include "app/kit/qf/toggle_row.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kTogglePadding = 2;
constexpr double kToggleRowLabelGap = 8;
constexpr double kMinRowHeight = 28;
constexpr int kMaxLines = 2;

// The label broken into at most two lines of `width`, the last one elided.
QStringList labelLines(const QString& text, const QFont& font, double width) {
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  // createLine returns an invalid line once the text is used up, which ends the loop early for
  // short labels. The width must be set before the start and length are read, because setting it
  // is what fills the line.
  while (lines.size() < kMaxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const QString part = text.mid(line.textStart(), line.textLength());
    // True only on the second line when text remains after it. The whole remainder is then elided,
    // not just this line's part, so that the ellipsis appears.
    if (lines.size() == kMaxLines - 1 && line.textStart() + line.textLength() < text.size()) {
      lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << part.trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

QfToggleRow::QfToggleRow(QSizeF controlSize, double radius, QWidget* parent)
    : MgInteractive(parent), controlSize_(controlSize), radius_(radius) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void QfToggleRow::setLabel(QString label) {
  if (label == label_) return;
  label_ = std::move(label);
  setAccessibleName(label_);
  updateGeometry();
  update();
}

// The control plus 2 pixels of padding on each side, at the left edge and centred vertically. A 16
// by 16 control gives a 20 by 20 box, which starts at y = 4 in a row 28 high.
QRectF QfToggleRow::boxRect() const {
  const QSizeF box = controlSize_ + QSizeF(2 * kTogglePadding, 2 * kTogglePadding);
  return QRectF(QPointF(0, (height() - box.height()) / 2), box);
}

QRectF QfToggleRow::controlRect() const {
  return boxRect().adjusted(kTogglePadding, kTogglePadding, -kTogglePadding, -kTogglePadding);
}

QfColor QfToggleRow::labelColor() const {
  const QfPalette& palette = QfPalette::of(this);
  return (states() & MgState::disabled) ? palette.secondaryText() : palette.text();
}

int QfToggleRow::labelHeight(double width) const {
  const QFont font = QfTypography::body14(this).toFont();
  // Counts at least one line, because labelLines returns nothing for an empty label or when no
  // width is left.
  const qsizetype lines = std::max<qsizetype>(1, labelLines(label_, font, width).size());
  return static_cast<int>(std::ceil(lines * QFontMetricsF(font).lineSpacing()));
}

// The preferred width keeps the label on one line: a 20 pixel box, the gap of 8 and a 100 pixel
// label ask for 128.
QSize QfToggleRow::sizeHint() const {
  const QSizeF box = controlSize_ + QSizeF(2 * kTogglePadding, 2 * kTogglePadding);
  if (label_.isEmpty()) {
    return QSize(static_cast<int>(std::ceil(box.width())),
                 static_cast<int>(std::ceil(box.height())));
  }
  const QFontMetricsF metrics(QfTypography::body14(this).toFont());
  const double width = box.width() + kToggleRowLabelGap + metrics.horizontalAdvance(label_);
  const double height = std::max({box.height(), kMinRowHeight, metrics.lineSpacing()});
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

// The width covers the box alone, so a layout may squeeze the label until it wraps, is elided or
// disappears.
QSize QfToggleRow::minimumSizeHint() const {
  const QSizeF box = controlSize_ + QSizeF(2 * kTogglePadding, 2 * kTogglePadding);
  const double height = label_.isEmpty() ? box.height() : std::max(box.height(), kMinRowHeight);
  return QSize(static_cast<int>(std::ceil(box.width())), static_cast<int>(std::ceil(height)));
}

int QfToggleRow::heightForWidth(int width) const {
  const QSizeF box = controlSize_ + QSizeF(2 * kTogglePadding, 2 * kTogglePadding);
  if (label_.isEmpty()) return static_cast<int>(std::ceil(box.height()));
  // The same width that paintEvent gives the label: a row of 100 with a 20 pixel box leaves 72.
  // Changing one without the other would make the reserved height disagree with the lines drawn.
  const double text = labelHeight(width - box.width() - kToggleRowLabelGap);
  return static_cast<int>(std::ceil(std::max({box.height(), kMinRowHeight, text})));
}

void QfToggleRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(rowOpacity());
  const MgStates current = states();
  const QRectF box = boxRect();
  // A radius larger than half the box makes it round, not larger.
  const double radius = std::min(radius_, std::min(box.width(), box.height()) / 2);
  const QfPalette& palette = QfPalette::of(this);
  if (current & MgState::hovered) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.text().withAlpha(0.06).toQColor());
    painter.drawRoundedRect(box, radius, radius);
  }
  // Keeps whatever pen, brush or transform paintControl sets from leaking into the focus ring and
  // label.
  painter.save();
  paintControl(painter, controlRect());
  painter.restore();
  if (current & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(radius)).paint(painter, box);
  }
  if (label_.isEmpty()) return;

  const QfTextStyle style = QfTypography::body14(this).withColor(labelColor());
  const QFont font = style.toFont();
  const double x = box.right() + kToggleRowLabelGap;
  const QStringList lines = labelLines(label_, font, width() - x);
  const double lineHeight = QFontMetricsF(font).lineSpacing();
  // Centres the block of lines: one line of 20 in a row 40 high starts at y = 10, and two lines
  // start at 0.
  double y = (height() - lines.size() * lineHeight) / 2;
  for (const QString& line : lines) {
    // Eliding is turned off because labelLines has already cut the text to this width.
    drawStyledText(painter, QRectF(x, y, width() - x, lineHeight), line, style.withEllipsis(false),
                   Qt::AlignLeft | Qt::AlignVCenter);
    y += lineHeight;
  }
}

// The starting value is stored without calling showValue or sending an accessibility event; those
// belong to later changes.
QfCheckableRow::QfCheckableRow(bool value, QSizeF controlSize, double radius, QWidget* parent)
    : QfToggleRow(controlSize, radius, parent), value_(value) {}

// Does not call onChanged_, so an owner can set the value from inside its own callback without a
// loop. value_ is stored before showValue and the event, so anyone reading the state in response
// sees the new value.
void QfCheckableRow::setValue(bool value) {
  if (value == value_) return;
  value_ = value;
  showValue(value);
  QAccessible::State changed;
  // Marks which state changed, not its new value, so it is true for unchecking as well.
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  update();
}

void QfCheckableRow::setOnChanged(std::function<void(bool)> onChanged) {
  onChanged_ = std::move(onChanged);
  // Without this branch a press would call an empty std::function, which throws.
  if (!onChanged_) {
    setOnPress(nullptr);
    return;
  }
  setOnPress([this] {
    // Calls a copy, since the callback may itself call setOnChanged and replace the stored
    // function while it runs. It is passed the opposite of the current value, but value_ stays as
    // it is until setValue is called.
    const auto onChanged = onChanged_;
    onChanged(!value_);
  });
}

QAccessible::State QfCheckableRow::accessibleState() const {
  QAccessible::State state = QfToggleRow::accessibleState();
  state.checkable = true;
  state.checked = value_;
  return state;
}

}  // namespace vellora::kit
