/*
 * An endless animation from 0 to 360 degrees triggers the repaints, and paintEvent reads its
 * current angle to place an arc of fixed length. Showing starts it and hiding stops it.
 */
#include "app/kit/mg/activity_indicator.h"

#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vellora::kit {

MgActivityIndicator::MgActivityIndicator(int size, QWidget* parent)
    : QWidget(parent), size_(size), turn_(new QVariantAnimation(this)) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("progress"));
  turn_->setStartValue(0.0);
  turn_->setEndValue(360.0);
  turn_->setDuration(1000);
  turn_->setLoopCount(-1);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void MgActivityIndicator::showEvent(QShowEvent*) {
  if (!QfMotion::reduceMotionOf(this)) turn_->start();
}

void MgActivityIndicator::hideEvent(QHideEvent*) {
  turn_->stop();
}

void MgActivityIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double stroke = 3.0;
  // The pen is centred on its path, so the ring is inset by half the stroke: at size 28 it runs
  // from 1.5 to 26.5 and stays uncut.
  const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  QPen pen(QfPalette::of(this).accent().toQColor(), stroke);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Subtracting from 90 makes the turn clockwise from twelve o'clock: an angle of 90 starts the
  // arc at three o'clock.
  const double angle = turn_->currentValue().toDouble();
  // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
  painter.drawArc(ring, static_cast<int>((90.0 - angle) * 16), -270 * 16);
}

}  // namespace vellora::kit
