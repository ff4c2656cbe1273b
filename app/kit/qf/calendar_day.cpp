/*
 * Draws one calendar day and animates it from one state to the next. New data first freezes the
 * colours now on screen as starting points, then replaces the old data and, if a colour differs,
 * reruns a progress value from 0 to 1. Painting blends from those starting points to the colours
 * the current data calls for. The dots fade on a progress value of their own.
 */
#include "app/kit/qf/calendar_day.h"

#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/date_format.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace vellora::kit {

namespace {

// Mixing toward a transparent colour keeps the other colour's channels, so a fading box
// does not pass through grey.
QfColor mixColours(const QfColor& from, const QfColor& to, double t) {
  // Halfway from fully transparent to opaque red, this gives red at alpha 0.5 with its red channel
  // still at 1.
  const QfColor start = from.a == 0 ? to.withAlpha(0) : from;
  const QfColor end = to.a == 0 ? from.withAlpha(0) : to;
  return start.mixedToward(end, t);
}

}  // namespace

// The starting value of dots_ comes from dotsShown(), which reads data_, so data_ must stay
// declared before dots_ in the class. Both progress values start at their end state, so a new cell
// appears without animation.
QfCalendarDay::QfCalendarDay(QfCalendarDayCellData data, QString localeName, QWidget* parent)
    : MgInteractive(parent),
      data_(std::move(data)),
      localeName_(localeName.isEmpty() ? QLocale().name() : std::move(localeName)),
      colours_(new QfTransition(this, 1)),
      dots_(new QfTransition(this, dotsShown() ? 1 : 0)) {
  setButton(true);
  setLabelReplacesContent(true);
  connect(colours_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
  connect(dots_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
  boxFrom_ = boxColour();
  numberFrom_ = numberColour();
  applyData();
}

void QfCalendarDay::setData(QfCalendarDayCellData data) {
  // The colours in sight now are where the move starts.
  const double t = colours_->value();
  // Both blends must run before data_ is replaced, because boxColour() and numberColour() compute
  // from it. A change arriving halfway continues from the half-blended colour.
  boxFrom_ = mixColours(boxFrom_, boxColour(), t);
  numberFrom_ = mixColours(numberFrom_, numberColour(), t);
  data_ = std::move(data);
  const int ms = QfMotion::duration(this, kColourMs);
  // When start and target are equal, the progress value makes no difference, so it needs no
  // restart.
  if (boxFrom_ != boxColour() || numberFrom_ != numberColour()) {
    colours_->animateTo(0, 0);
    colours_->animateTo(1, ms);
  }
  dots_->animateTo(dotsShown() ? 1 : 0, ms);
  applyData();
  update();
}

void QfCalendarDay::applyData() {
  setObjectName(data_.date.date().toString(Qt::ISODate));
  setSemanticsLabel(l10n::DateFormatter::forSkeleton(u"MMMMEEEEd", localeName_).format(data_.date));
  setSelected(data_.selected);
  setOnPress(data_.onTap);
}

// A disabled day counts as dimmed even when selected, but then only its dots show it, since the
// colour methods test selection first.
bool QfCalendarDay::dimmed() const {
  return !data_.enabled || (data_.outsideMonth && !data_.selected);
}

QList<QfColor> QfCalendarDay::dotColours() const {
  if (data_.markerColors.isEmpty()) return {QfPalette::of(this).calendarDayMarker()};
  return data_.markerColors.mid(0, 3);
}

QfColor QfCalendarDay::boxColour() const {
  const QfPalette& palette = QfPalette::of(this);
  if (data_.selected) return palette.calendarSelectedDayFill();
  if (data_.today) return scaleOpacity(palette.calendarTodayFill(), dimmed() ? kDimmed : 1);
  return palette.calendarTodayFill().withAlpha(0);
}

QfColor QfCalendarDay::numberColour() const {
  const QfPalette& palette = QfPalette::of(this);
  if (data_.selected) return palette.calendarSelectedDayText();
  return scaleOpacity(palette.calendarDayText(), dimmed() ? kDimmed : 1);
}

void QfCalendarDay::changeEvent(QEvent* event) {
  MgInteractive::changeEvent(event);
  // A new palette: no move from the old theme's colours.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
    // With start and target equal, even a running transition shows the new colour at once.
    boxFrom_ = boxColour();
    numberFrom_ = numberColour();
    update();
  }
}

void QfCalendarDay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double t = colours_->value();
  const QfColor box = mixColours(boxFrom_, boxColour(), t);
  const QfColor number = mixColours(numberFrom_, numberColour(), t);
  const double top = (height() - kHeight) / 2.0;
  const QRectF boxRect((width() - kBox) / 2.0, top, kBox, kBox);
  if (box.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(box.toQColor());
    painter.drawRoundedRect(boxRect, kRadius, kRadius);
  }
  drawStyledText(painter, boxRect, QString::number(data_.date.date().day()),
                 QfTypography::style(this, 16, number, 700), Qt::AlignCenter);

  const double opacity = dots_->value();
  if (opacity <= 0) return;
  const QList<QfColor> colours = dotColours();
  const double count = double(colours.size());
  // Three dots span 3 * 4 + 2 * 2 = 16, so the first starts 8 left of centre.
  double x = width() / 2.0 - (count * kDotRow + (count - 1) * kDotGap) / 2;
  const double dotsTop = boxRect.bottom() + 2;
  painter.setPen(Qt::NoPen);
  for (const QfColor& colour : colours) {
    painter.setBrush(scaleOpacity(colour, opacity * (dimmed() ? kDimmed : 1)).toQColor());
    painter.drawEllipse(QRectF(x, dotsTop, kDotRow, kDotRow));
    x += kDotRow + kDotGap;
  }
}

}  // namespace vellora::kit
