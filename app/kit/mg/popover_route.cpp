/*
 * Shows content in a popover that unrolls from the top down, and returns the pushed route's result
 * through a coroutine. The first show builds the content and starts the reveal, and each progress
 * step runs the layout again. Two nested widgets make the effect: the surface has its full size
 * from the start, while the clip around it uncovers a growing part.
 */
#include "app/kit/mg/popover_route.h"

#include "app/kit/mg/popover_surface.h"
#include "app/kit/mg/reveal_animation.h"
#include "app/kit/mg/reveal_curves.h"
#include "app/kit/qf/motion.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr int kOpenMs = 200;

// One factory for the whole process, created on first use. While it is empty,
// buildMgPopoverSurface falls back to MgPopoverSurface.
MgPopoverSurfaceFactory& surfaceFactory() {
  static MgPopoverSurfaceFactory factory;
  return factory;
}

}  // namespace

void setMgPopoverSurfaceFactory(MgPopoverSurfaceFactory factory) {
  surfaceFactory() = std::move(factory);
}

QWidget* buildMgPopoverSurface(QWidget* content) {
  if (surfaceFactory()) return surfaceFactory()(content);
  return new MgPopoverSurface(content);
}

MgPopoverRoute::MgPopoverRoute(QWidget* opener, Options options)
    : OverlayLayer(Kind::route, opener),
      options_(std::move(options)),
      animate_(!QfMotion::reduceMotionOf(opener, /*listen=*/false)),
      barrierLabel_(options_.barrierLabel.isEmpty()
                        ? QCoreApplication::translate("MgPopoverRoute", "Dismiss")
                        : options_.barrierLabel),
      clip_(new QWidget(this)) {
  setObjectName(QStringLiteral("MgPopoverRoute"));
  setModalBarrier(true, /*dismissible=*/true, QfColor{});
  setAccessibleName(barrierLabel_);
  clip_->setAccessibleName(options_.label);
  delegate_.placement = options_.placement;
  delegate_.requestedWidth = options_.requestedWidth;
  delegate_.maxHeight = options_.maxHeight;
}

QCoro::Task<std::optional<QVariant>> MgPopoverRoute::open(QWidget* opener, Options options) {
  auto* route = new MgPopoverRoute(opener, std::move(options));
  auto pushing = OverlayHost::forWidget(opener)->push(route);
  std::optional<QVariant> value = co_await std::move(pushing);
  co_return value;
}

void MgPopoverRoute::showEvent(QShowEvent* event) {
  OverlayLayer::showEvent(event);
  // Showing the route again keeps the content already built and does not replay the reveal.
  if (revealed_) return;
  revealed_ = true;
  // The content is built inside the route, which carries the opener's theme by now.
  QWidget* content = options_.content ? options_.content(this) : nullptr;
  surface_ = buildMgPopoverSurface(content);
  surface_->setParent(clip_);
  surface_->show();
  // A layout that came before the first show stored the host size but had no surface to place, so
  // it is made up for here.
  if (lastHostSize_.isValid()) relayout(lastHostSize_);
  if (!animate_) {
    setProgress(1);
    return;
  }
  // The start state is applied before the animation begins, so the popover does not flash at full
  // height.
  setProgress(0);
  startReveal(this, kOpenMs, animation_, [this](double t) { setProgress(t); });
}

void MgPopoverRoute::relayout(const QSize& hostSize) {
  OverlayLayer::relayout(hostSize);
  lastHostSize_ = hostSize;
  // A given anchor wins. Otherwise the opener's rectangle is mapped afresh at each layout, so the
  // popover follows an opener that moved; with no opener or parent, the last anchor stays.
  if (!options_.anchor && opener() && parentWidget()) {
    delegate_.anchor = QRectF(opener()->mapTo(parentWidget(), QPoint(0, 0)), opener()->size());
  } else if (options_.anchor) {
    delegate_.anchor = *options_.anchor;
  }
  if (!surface_) return;
  const QSizeF space(hostSize);
  const PlacementConstraints limits = delegate_.constraintsFor(space);
  const int width = static_cast<int>(limits.max.width());
  // The height is asked for at the final width, because wrapped content grows taller as it gets
  // narrower. A wanted 900 in a space 600 high with a maximum of 480 becomes 480.
  const int wanted = surface_->hasHeightForWidth() ? surface_->heightForWidth(width)
                                                   : surface_->sizeHint().height();
  const QSize size(width, static_cast<int>(std::clamp<double>(wanted, limits.min.height(),
                                                              limits.max.height())));
  const QPointF at = delegate_.positionFor(space, QSizeF(size));
  surface_->setGeometry(QRect(QPoint(0, 0), size));
  // Only the clip's height depends on progress: if the curve gives 0.5, a surface of 300 shows its
  // top 150. Position and content layout use the full size, so neither shifts during the reveal.
  const int visible = progress_ >= 1
                          ? size.height()
                          : static_cast<int>(std::ceil(size.height() * unrollCurve(progress_)));
  clip_->setGeometry(QRect(at.toPoint(), QSize(size.width(), visible)));
}

void MgPopoverRoute::setProgress(double t) {
  progress_ = std::clamp(t, 0.0, 1.0);
  if (progress_ >= 1) {
    // QWidget deletes the effect it held, so opacity_ must be cleared with it or it would dangle.
    // A later progress below 1 creates a new effect.
    clip_->setGraphicsEffect(nullptr);
    opacity_ = nullptr;
  } else {
    if (!opacity_) {
      opacity_ = new QGraphicsOpacityEffect(clip_);
      clip_->setGraphicsEffect(opacity_);
    }
    opacity_->setOpacity(popoverOpacity(progress_));
  }
  if (lastHostSize_.isValid()) relayout(lastHostSize_);
}

}  // namespace vellora::kit
