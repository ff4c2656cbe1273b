/*
 * Paints a rounded placeholder whose fill is a window onto one gradient band shared by the boxes
 * of a span. Colours, span and animation come from the nearest ShimmerScope: followScope() pulls
 * them in through the setters at construction, on show, on re-parenting and when the scope reports
 * a change. While the box is shown, each animation tick schedules a repaint, and paintEvent() asks
 * shimmerBrush() for the band as seen from this box at that moment. Hiding drops the tick
 * connection, and showing makes it again.
 */
#include "app/kit/mg/skeleton_box.h"

#include "app/kit/mg/shimmer_scope.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

// Rounding up keeps a fractional size from being cut off: a height of 10.5 asks the layout for 11
// pixels.
int roundUp(double value) {
  return static_cast<int>(std::ceil(value));
}

// Where the span's laid-out box puts this widget's top-left corner.
QPointF positionIn(const QWidget* box, const QWidget* span) {
  // mapTo() requires the span to be an ancestor of the box; any other span is reached through
  // global coordinates.
  if (span->isAncestorOf(box)) return box->mapTo(span, QPointF(0, 0));
  return span->mapFromGlobal(box->mapToGlobal(QPointF(0, 0)));
}

}  // namespace

QBrush shimmerBrush(const QWidget* target, double middle, QfColor base, QfColor highlight,
                    const QVariantAnimation* animation, const QWidget* span) {
  // A span counts only once it is shown (laid out) and has a width.
  if (!animation || !span || !span->isVisible() || span->width() <= 0) {
    return QBrush(base.toQColor());
  }
  const double spanWidth = span->width();
  const double t = animation->currentValue().toDouble();
  const QPointF p = positionIn(target, span);
  // The band is as wide as the span and travels from one span width before it to one span width
  // after it; subtracting p.x() turns span coordinates into the target's own. With a span of 200
  // and a box at x = 50, left is -250 at t = 0, -50 at t = 0.5 (the highlight sits mid-span) and
  // 150 at t = 1.
  const double left = -p.x() + 2 * t * spanWidth - spanWidth;
  QLinearGradient gradient(QPointF(left, middle), QPointF(left + spanWidth, middle));
  // Both end stops are the base colour, so padding fills whatever lies outside the band with plain
  // base.
  gradient.setSpread(QGradient::PadSpread);
  const QColor baseColor = base.toQColor();
  gradient.setColorAt(0.0, baseColor);
  gradient.setColorAt(0.35, baseColor);
  gradient.setColorAt(0.5, highlight.toQColor());
  gradient.setColorAt(0.65, baseColor);
  gradient.setColorAt(1.0, baseColor);
  return QBrush(gradient);
}

SkeletonBox::SkeletonBox(double height, std::optional<double> width, double radius, QWidget* parent)
    : QWidget(parent), width_(width), height_(height), radius_(radius) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  applySizePolicy();
  followScope();
}

SkeletonBox::~SkeletonBox() = default;

QSizeF SkeletonBox::sizeFor(std::optional<double> width, double height, QSizeF minimum,
                            QSizeF maximum) {
  double w;
  if (width) {
    // The upper limit is raised to at least the minimum because std::clamp is undefined when low
    // exceeds high. Limits of 50 and 20 give 50 for a width of 80.
    w = std::clamp(*width, minimum.width(), std::max(minimum.width(), maximum.width()));
  } else {
    w = std::isfinite(maximum.width()) ? maximum.width() : minimum.width();
  }
  const double h =
      std::clamp(height, minimum.height(), std::max(minimum.height(), maximum.height()));
  return QSizeF(w, h);
}

void SkeletonBox::applySizePolicy() {
  // Without a preferred width the box grows to what the layout offers and, where the layout
  // offers no bound, stays at its minimum (its size hint is 0 wide).
  setSizePolicy(width_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SkeletonBox::sizeHint() const {
  return QSize(width_ ? roundUp(*width_) : 0, roundUp(height_));
}

QSize SkeletonBox::minimumSizeHint() const {
  return sizeHint();
}

void SkeletonBox::setPreferredWidth(std::optional<double> width) {
  if (width == width_) return;
  width_ = width;
  applySizePolicy();
  // The policy changes only when a width appears or disappears; going from one number to another
  // needs this explicit request.
  updateGeometry();
}

void SkeletonBox::setBoxHeight(double height) {
  if (height == height_) return;
  height_ = height;
  updateGeometry();
}

void SkeletonBox::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  update();
}

void SkeletonBox::setBaseColor(QfColor color) {
  if (color == base_) return;
  base_ = color;
  update();
}

void SkeletonBox::setHighlightColor(QfColor color) {
  if (color == highlight_) return;
  highlight_ = color;
  update();
}

void SkeletonBox::setSpan(QWidget* span) {
  if (span == span_.data()) return;
  span_ = span;
  update();
}

void SkeletonBox::setAnimation(QVariantAnimation* animation) {
  if (animation == animation_.data()) return;
  const bool attached = isVisible();
  if (attached) listen(false);
  animation_ = animation;
  if (attached) listen(true);
  update();
}

void SkeletonBox::listen(bool on) {
  // Dropping the old connection first lets listen(true) run twice in a row, as showEvent() can
  // cause through followScope(), without ending up with two repaints per tick.
  disconnect(tickConnection_);
  tickConnection_ = {};
  if (on && animation_) {
    // A tick only repaints: the band moves, the box does not.
    tickConnection_ =
        connect(animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }
}

void SkeletonBox::followScope() {
  ShimmerScope* scope = ShimmerScope::scopeOf(this);
  if (scope != scope_.data()) {
    disconnect(scopeConnection_);
    scopeConnection_ = {};
    scope_ = scope;
    if (scope) {
      scopeConnection_ = connect(scope, &ShimmerScope::changed, this, &SkeletonBox::followScope);
    }
  }
  const ShimmerScopeData data =
      scope ? scope->data() : ShimmerScopeData{nullptr, kFlatColor, kFlatColor, nullptr};
  // The scope carries no geometry, so these three pass the box's own values back and the setters
  // return early.
  setPreferredWidth(width_);
  setBoxHeight(height_);
  setRadius(radius_);
  setBaseColor(data.base);
  setHighlightColor(data.highlight);
  setSpan(data.span);
  setAnimation(data.animation);
}

bool SkeletonBox::event(QEvent* event) {
  // Qt sends ParentChange once the new parent is set, so the scope lookup already walks the new
  // ancestors.
  if (event->type() == QEvent::ParentChange) followScope();
  return QWidget::event(event);
}

void SkeletonBox::showEvent(QShowEvent* event) {
  followScope();
  listen(true);
  QWidget::showEvent(event);
}

void SkeletonBox::hideEvent(QHideEvent* event) {
  listen(false);
  QWidget::hideEvent(event);
}

void SkeletonBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF box = rect();

  painter.setBrush(shimmerBrush(this, box.center().y(), base_, highlight_, animation_, span_));
  painter.drawRoundedRect(box, radius_, radius_);
}

}  // namespace vellora::kit
