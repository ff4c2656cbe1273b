/*
 * Paints a pickable row by hand and positions one real child widget, the leading control, beside
 * the text. The size hints, the painting and the leading control's place share the same padding
 * constants and font line heights, so a change to one measure has to hold for all three. A state
 * change gives the fill object a new target colour, and painting asks that object for the colour
 * to show now.
 */
#include "app/kit/mg/picker_row.h"

#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kSlot = 16;
constexpr double kPickerGap = 8;
constexpr double kPickerPaddingX = 8;
constexpr double kPickerPaddingY = 2;
constexpr double kPickerRadius = 6;
constexpr int kPickerMinHeight = 32;
constexpr int kMinHeightWithSubtitle = 44;

}  // namespace

MgPickerRow::MgPickerRow(QWidget* leading, QString title, std::optional<QString> subtitle,
                         std::function<void()> onTap, QWidget* parent)
    : MgInteractive(parent),
      leading_(leading),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      fill_(new MgStateFill(this)) {
  setButton(true);
  // The painted text has no widget of its own to be read out, so both lines are joined into one
  // label: "Trips" and "12 items" give "Trips, 12 items".
  setSemanticsLabel(subtitle_ ? title_ + QStringLiteral(", ") + *subtitle_ : title_);
  setOnPress(std::move(onTap));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (leading_) {
    leading_->setParent(this);
    // Mouse events pass through the leading control to the row, so a click on it counts as a click
    // on the row.
    leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

double MgPickerRow::titleLine() const {
  return QFontMetricsF(QfTypography::body14(this).toFont()).height();
}

double MgPickerRow::subtitleLine() const {
  return QFontMetricsF(QfTypography::secondary12(this).toFont()).height();
}

// The wider of the two lines sets the width: 100 pixels of text give 16 + 16 + 8 + 100 = 140. The
// minimum height applies until the font outgrows it: lines of 20 and 16 need 36 + 4 = 40, so the
// row stays at 44, while lines of 30 and 24 need 58. Fractions round up so that the text is not
// elided for want of part of a pixel.
QSize MgPickerRow::sizeHint() const {
  const QFontMetricsF title(QfTypography::body14(this).toFont());
  double textWidth = title.horizontalAdvance(title_);
  double textHeight = titleLine();
  if (subtitle_) {
    textWidth = std::max(
        textWidth,
        QFontMetricsF(QfTypography::secondary12(this).toFont()).horizontalAdvance(*subtitle_));
    textHeight += subtitleLine();
  }
  const double width = 2 * kPickerPaddingX + kSlot + kPickerGap + textWidth;
  const double height = std::max<double>(subtitle_ ? kMinHeightWithSubtitle : kPickerMinHeight,
                                         textHeight + 2 * kPickerPaddingY);
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

// Both lines elide, so the text may shrink to nothing, leaving 16 + 16 + 8 = 40 pixels of width.
// The height does not give way.
QSize MgPickerRow::minimumSizeHint() const {
  return QSize(static_cast<int>(2 * kPickerPaddingX + kSlot + kPickerGap), sizeHint().height());
}

QRectF MgPickerRow::contentRect() const {
  return QRectF(rect()).adjusted(kPickerPaddingX, kPickerPaddingY, -kPickerPaddingX,
                                 -kPickerPaddingY);
}

QPointF MgPickerRow::leadingCentre() const {
  const QRectF content = contentRect();
  const double x = content.left() + kSlot / 2;
  if (!subtitle_) return QPointF(x, content.center().y());
  // The title and subtitle column is centred; the leading control sits on the title's line.
  const double column = titleLine() + subtitleLine();
  // In a 44-pixel row with lines of 20 and 16, the content's centre is at 22 and the column starts
  // at 22 - 18 = 4, which puts the leading control's centre at 4 + 10 = 14.
  const double top = content.center().y() - column / 2;
  return QPointF(x, top + titleLine() / 2);
}

void MgPickerRow::resizeEvent(QResizeEvent* event) {
  MgInteractive::resizeEvent(event);
  // Null both when the row was built without a leading control and when that control has since
  // been deleted, since leading_ is a QPointer.
  if (!leading_) return;
  // A plain QWidget without a layout has an invalid size hint and gets the slot's 16 by 16. A
  // larger control keeps its size and its centre, and so reaches beyond the slot.
  const QSize size = leading_->sizeHint().isValid() ? leading_->sizeHint() : QSize(16, 16);
  const QPointF centre = leadingCentre();
  leading_->setGeometry(static_cast<int>(std::round(centre.x() - size.width() / 2.0)),
                        static_cast<int>(std::round(centre.y() - size.height() / 2.0)),
                        size.width(), size.height());
}

// The order of the tests is the priority: a row both selected and hovered gets the selection fill
// alone. An empty result means no fill.
std::optional<QfColor> MgPickerRow::fillFor(const QfPalette& palette, MgStates states) {
  states = MgFills::shown(states);
  if (states & MgState::selected) return palette.selectionFill();
  if (states & MgState::pressed) return palette.text().withAlpha(0.10);
  if (states & MgState::hovered) return palette.text().withAlpha(0.06);
  return std::nullopt;
}

QfColor MgPickerRow::titleColorFor(const QfPalette& palette, MgStates states) {
  return states & MgState::disabled ? palette.secondaryText() : palette.text();
}

QfColor MgPickerRow::targetFill() const {
  return fillFor(QfPalette::of(this), states()).value_or(QfColor{});
}

void MgPickerRow::onStatesChanged(MgStates states) {
  // The target comes from states(), not from the argument, so states() must already hold the new
  // set when this runs.
  fill_->moveTo(targetFill());
  MgInteractive::onStatesChanged(states);
}

void MgPickerRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const QfColor fill = fill_->painted(targetFill());
  if (fill.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(box, kPickerRadius, kPickerRadius);
  }
  const QRectF content = contentRect();
  const double left = content.left() + kSlot + kPickerGap;
  // The same column arithmetic as in leadingCentre; change both together, or the leading control
  // leaves the title's line.
  const double column = titleLine() + (subtitle_ ? subtitleLine() : 0);
  const double top = content.center().y() - column / 2;
  drawStyledText(painter, QRectF(left, top, content.right() - left, titleLine()), title_,
                 QfTypography::body14(this)
                     .withColor(titleColorFor(QfPalette::of(this), states()))
                     .withEllipsis());
  if (subtitle_) {
    drawStyledText(painter, QRectF(left, top + titleLine(), content.right() - left, subtitleLine()),
                   *subtitle_, QfTypography::secondary12(this).withEllipsis());
  }
  if (states() & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kPickerRadius)).paint(painter, box);
  }
}

}  // namespace vellora::kit
