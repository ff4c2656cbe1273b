/*
 * Turns a pointer drag into band details and auto-scroll. A press fixes the band's start in
 * content coordinates; each later move or reevaluation rebuilds the band between that start and
 * the latest pointer position, then sets the scroll speed. While the speed is not zero, ticks jump
 * the scroll view, and the scroll that follows has to come back through reevaluate for the band to
 * grow. Release, cancel and Escape share one teardown, which clears the drag state before their
 * callback runs.
 */
#include "app/views/grid/rubber_band_region.h"

#include <QLineF>

#include <algorithm>

namespace vellora::views {

namespace {

QString bandRectText(const QRectF& r) {
  return QStringLiteral("(%1, %2, %3, %4)")
      .arg(r.left())
      .arg(r.top())
      .arg(r.right())
      .arg(r.bottom());
}

QString bandFlagText(bool flag) {
  return flag ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

QString MgRubberBandDetails::toString() const {
  return QStringLiteral("MgRubberBandDetails(rect: ") + bandRectText(rect) +
         QStringLiteral(", viewportRect: ") + bandRectText(viewportRect) +
         QStringLiteral(", additive: ") + bandFlagText(additive) + QStringLiteral(", extend: ") +
         bandFlagText(extend) + QStringLiteral(")");
}

FrameTicker::FrameTicker() {
  timer_.setInterval(16);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (onTick) onTick();
  });
  clock_.start();
}

void FrameTicker::start() {
  timer_.start();
}

RubberBandRegion::RubberBandRegion(BandScroll& scroll, Callbacks callbacks,
                                   std::unique_ptr<BandTicker> ticker, QObject* parent)
    : QObject(parent),
      scroll_(scroll),
      callbacks_(std::move(callbacks)),
      ticker_(ticker ? std::move(ticker) : std::make_unique<FrameTicker>()) {
  ticker_->onTick = [this] { tick(); };
}

RubberBandRegion::~RubberBandRegion() {
  ticker_->stop();
  ticker_->onTick = nullptr;
}

// Needs a ticker that is not null, unlike the constructor, which puts a FrameTicker in the place
// of a null one.
void RubberBandRegion::setTicker(std::unique_ptr<BandTicker> ticker) {
  Q_ASSERT(!tracking_);
  ticker_->stop();
  ticker_->onTick = nullptr;
  ticker_ = std::move(ticker);
  ticker_->onTick = [this] { tick(); };
}

bool RubberBandRegion::press(QPointF position) {
  if (tracking_) return false;
  if (callbacks_.mayStart && !callbacks_.mayStart(position)) return false;
  const double height = scroll_.bandViewportSize().height();
  // An edge zone takes at most a third of the height, so a low viewport keeps a middle part that
  // does not scroll: 90 px high gives zones of 30 px, not 40.
  const double zone = std::min(height / 3, kEdgeZone);
  tracking_ = true;
  pressPosition_ = position;
  current_ = position;
  // Held in content coordinates so that the band's start stays on the same content while the view
  // scrolls.
  pressContent_ = QPointF(position.x(), position.y() + scroll_.bandScrollOffset().value_or(0));
  dragging_ = false;
  cancelled_ = false;
  // A press inside an edge zone leaves that edge unarmed until the pointer has been outside the
  // zone, so a drag begun near an edge does not scroll at once. Leaving the viewport scrolls even
  // when unarmed.
  armedTop_ = position.y() >= zone;
  armedBottom_ = position.y() <= height - zone;
  return true;
}

void RubberBandRegion::move(QPointF position) {
  if (!tracking_ || cancelled_) return;
  current_ = position;
  if (!dragging_) {
    if (QLineF(pressPosition_, position).length() < kThreshold) return;
    dragging_ = true;
  }
  evaluate();
}

void RubberBandRegion::reevaluate() {
  if (tracking_ && dragging_ && !cancelled_) evaluate();
}

void RubberBandRegion::evaluate() {
  const QSizeF size = scroll_.bandViewportSize();
  const double zone = std::min(size.height() / 3, kEdgeZone);
  if (current_.y() >= zone) armedTop_ = true;
  if (current_.y() <= size.height() - zone) armedBottom_ = true;
  const double offset = scroll_.bandScrollOffset().value_or(0);
  // Only the band is held to the viewport; current_ keeps the true position, which setAutoScroll
  // needs to see a pointer beyond the edge.
  const QPointF clamped(std::clamp(current_.x(), 0.0, size.width()),
                        std::clamp(current_.y(), 0.0, size.height()));
  const QRectF rect =
      QRectF(pressContent_, QPointF(clamped.x(), clamped.y() + offset)).normalized();
  const MgRubberBandDetails details{rect, rect.translated(0, -offset), scroll_.commandHeld(),
                                    scroll_.shiftHeld()};
  if (details != last_) {
    // last_ is empty until the first evaluation of a drag, so the first details go to onStart and
    // then to onUpdate as well, unless a callback has ended the drag in between.
    const bool first = !last_.has_value();
    last_ = details;
    setBand(details.viewportRect);
    if (first && callbacks_.onStart) callbacks_.onStart(details);
    if (dragging_ && callbacks_.onUpdate) callbacks_.onUpdate(details);
  }
  setAutoScroll();
}

void RubberBandRegion::setAutoScroll() {
  const double height = scroll_.bandViewportSize().height();
  const double zone = std::min(height / 3, kEdgeZone);
  const double y = current_.y();
  if (y < 0 || (armedTop_ && y < zone)) {
    // The speed grows linearly from 0 at the zone's inner edge to kMaxSpeed at the viewport's edge
    // and stays there beyond it. In a 40 px zone, y = 10 gives -1400 * 0.75 = -1050 px per second.
    speed_ = -kMaxSpeed * std::clamp((zone - y) / zone, 0.0, 1.0);
  } else if (y > height || (armedBottom_ && y > height - zone)) {
    speed_ = kMaxSpeed * std::clamp((y - (height - zone)) / zone, 0.0, 1.0);
  } else {
    speed_ = 0;
  }
  if (speed_ == 0) {
    ticker_->stop();
  } else if (!ticker_->isActive()) {
    // Set before starting, so that the first tick does not count the time the ticker stood still
    // as scrolling time.
    lastTick_ = ticker_->now();
    ticker_->start();
  }
}

void RubberBandRegion::tick() {
  const double now = ticker_->now();
  const double dt = now - lastTick_;
  lastTick_ = now;
  const std::optional<double> offset = scroll_.bandScrollOffset();
  if (!dragging_ || speed_ == 0 || !offset) {
    ticker_->stop();
    return;
  }
  if (dt <= 0) return;
  const double target =
      std::clamp(*offset + speed_ * dt, scroll_.bandMinExtent(), scroll_.bandMaxExtent());
  // The jump makes the view report a scroll, which moves the band along.
  if (target != *offset) scroll_.bandJumpTo(target);
}

void RubberBandRegion::release() {
  if (!tracking_) return;
  // Copied before end() clears last_. A press that never passed the threshold has nothing to
  // report.
  const std::optional<MgRubberBandDetails> kept = dragging_ && !cancelled_ ? last_ : std::nullopt;
  end();
  if (kept && callbacks_.onEnd) callbacks_.onEnd(*kept);
}

void RubberBandRegion::cancel() {
  if (!tracking_) return;
  const bool wasDragging = dragging_ && !cancelled_;
  end();
  if (wasDragging && callbacks_.onCancel) callbacks_.onCancel();
}

bool RubberBandRegion::escape() {
  if (!tracking_ || !dragging_ || cancelled_) return false;
  end();
  // Still tracked, inert until the release.
  tracking_ = true;
  cancelled_ = true;
  if (callbacks_.onCancel) callbacks_.onCancel();
  return true;
}

void RubberBandRegion::end() {
  ticker_->stop();
  speed_ = 0;
  dragging_ = false;
  last_.reset();
  setBand(std::nullopt);
  tracking_ = false;
  cancelled_ = false;
}

void RubberBandRegion::setBand(std::optional<QRectF> band) {
  if (band == band_) return;
  band_ = band;
  emit bandChanged();
}

}  // namespace vellora::views
