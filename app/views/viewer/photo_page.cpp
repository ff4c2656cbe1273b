/*
 * Shows one photo that can be zoomed, panned, thrown and swiped. The input handlers turn mouse,
 * wheel and trackpad events into calls on state_, which holds the transform; its transformChanged
 * signal leads back to a new cursor and a repaint, where paintEvent() maps the fitted picture
 * through that transform. A left drag pans a zoomed picture and otherwise feeds the swipe
 * callbacks. The picture is scaled fast while something moves, and a last repaint at rest draws it
 * smoothly.
 */
#include "app/views/viewer/photo_page.h"

#include "app/kit/qf/icons.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

#include <QCursor>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace vellora::views {

namespace {

constexpr int kFlingTickMs = 16;
// Wheel steps have no end event, so the picture counts as moving until this long after the latest
// one.
constexpr int kStillAfterMs = 120;
constexpr double kFailedIconSize = 48;
// A release this long after the last move is a stop, not a throw.
constexpr qint64 kReleaseStaleMs = 100;

}  // namespace

QCursor zoomInCursor() {
  // Drawn at the first call and then shared, as a QPixmap needs the application to exist.
  static const QCursor cursor = [] {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(10, 10);
    // The wide white stroke goes first and the narrow black one over it, which leaves (4 − 2) / 2
    // = 1 px of white on each side, visible on dark and light pictures.
    for (const auto& [color, width] :
         {std::pair{QColor(Qt::white), 4.0}, {QColor(Qt::black), 2.0}}) {
      p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
      p.drawEllipse(centre, 6.5, 6.5);
      p.drawLine(QPointF(15, 15), QPointF(21.5, 21.5));
      p.drawLine(QPointF(7, 10), QPointF(13, 10));
      p.drawLine(QPointF(10, 7), QPointF(10, 13));
    }
    // The hot spot is the centre of the lens, so a click lands where the plus sign is.
    return QCursor(pixmap, 10, 10);
  }();
  return cursor;
}

QfPhotoPage::QfPhotoPage(images::ImageCache& cache, double maximumScale, QWidget* parent)
    : QWidget(parent), cache_(cache), state_(maximumScale, this) {
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  // Asks for the reduced-motion setting at each call, so a later change of it counts.
  state_.setAnimationsAllowed([this] { return !kit::QfMotion::reduceMotionOf(this, false); });
  connect(&state_, &QfPhotoPageState::transformChanged, this, [this] {
    updateCursor();
    update();
  });
  connect(&state_, &QfPhotoPageState::grabbingChanged, this, &QfPhotoPage::updateCursor);
  flingTimer_.setInterval(kFlingTickMs);
  connect(&flingTimer_, &QTimer::timeout, this, &QfPhotoPage::flingTick);
  stillTimer_.setSingleShot(true);
  stillTimer_.setInterval(kStillAfterMs);
  // markMoving() restarts this timer, so it fires once after the last movement and brings the
  // smooth repaint.
  connect(&stillTimer_, &QTimer::timeout, this, [this] {
    moving_ = false;
    update();
  });
  updateCursor();
}

QfPhotoPage::~QfPhotoPage() = default;

void QfPhotoPage::setImage(std::unique_ptr<images::ImageProvider> image) {
  if (!image) return;
  // The same key means the same picture, so the running subscription is left alone.
  if (provider_ && provider_->key() == image->key()) return;
  provider_ = std::move(image);
  // The new stream may answer at once; the old subscription goes only after that, so the
  // picture on screen stays until the new one is there.
  images::ImageSubscription next = provider_->resolve(cache_)->listen(
      {[this](const images::DecodedImage& decoded) { arrived(decoded); },
       [this](const images::ImageError&) {
         failed_ = true;
         // Without the old picture, paintEvent() reaches the failed icon.
         picture_ = QImage();
         state_.setDecodedSize(std::nullopt);
         update();
       }});
  subscription_ = std::move(next);
}

void QfPhotoPage::arrived(const images::DecodedImage& image) {
  // An empty result leaves the present picture and the failed flag as they are.
  if (!image || image->isNull()) return;
  picture_ = image->frames.first();
  failed_ = false;
  state_.setDecodedSize(picture_.size());
  update();
}

void QfPhotoPage::setImageSize(std::optional<QSize> size) {
  state_.setImageSize(size);
}

void QfPhotoPage::setSemanticsLabel(const QString& label) {
  setAccessibleName(label);
}

QRectF QfPhotoPage::fittedRect() const {
  if (picture_.isNull() || width() <= 0 || height() <= 0) return {};
  // A 4000 × 3000 picture on a 1000 × 1000 page becomes 1000 × 750, 125 px from the top.
  const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void QfPhotoPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull()) {
    if (failed_) {
      const QRectF box((width() - kFailedIconSize) / 2, (height() - kFailedIconSize) / 2,
                       kFailedIconSize, kFailedIconSize);
      kit::paintQfIcon(painter, box, kit::QfIcons::image, kFailedIconSize,
                       kit::QfPalette::of(this).secondaryText(), this);
    }
    return;
  }
  const QRectF fit = fittedRect();
  const QfPhotoTransform& t = state_.transform();
  const QRectF shown(t.map(fit.topLeft()), fit.size() * t.scale);
  const QRectF visible = shown.intersected(QRectF(rect()));
  // Past this point shown has a width and a height above zero, which the divisions below need.
  if (visible.isEmpty()) return;
  // Only the part of the picture that shows is handed to the painter.
  const double sx = picture_.width() / shown.width();
  const double sy = picture_.height() / shown.height();
  // Converts the visible part from page to picture pixels. If the 4000 px wide picture is shown
  // 2000 px wide, sx is 2; with its left edge at −500, the source starts at 1000.
  const QRectF source((visible.left() - shown.left()) * sx, (visible.top() - shown.top()) * sy,
                      visible.width() * sx, visible.height() * sy);
  // Each kind of movement has to be over: animation, drag, throw, and wheel or pinch. Whatever
  // ends one of them must also ask for a repaint, or the fast picture stays on screen.
  const bool still =
      !state_.animating() && drag_ == Drag::none && !flingTimer_.isActive() && !moving_;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, still);
  painter.drawImage(visible, picture_, source);
  lastFrameSmooth_ = still;
}

void QfPhotoPage::resizeEvent(QResizeEvent*) {
  // The state learns the new size before the reset, so the reset works with the new page.
  state_.setPageSize(QSizeF(size()));
  state_.setDevicePixelRatio(devicePixelRatioF());
  // A new size keeps the relative view: back to fit is the simple, safe answer.
  state_.setTransform({});
}

void QfPhotoPage::updateCursor() {
  if (state_.grabbing()) {
    setCursor(Qt::ClosedHandCursor);
  } else if (state_.zoomed()) {
    setCursor(Qt::OpenHandCursor);
  } else {
    setCursor(zoomInCursor());
  }
}

void QfPhotoPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  stopFling();
  state_.interactionStarted(1);
  // The kind of drag is settled at the press and kept until the release, so a zoom change on the
  // way cannot turn a pan into a swipe.
  drag_ = state_.zoomed() ? Drag::pan : Drag::swipe;
  lastPosition_ = event->position();
  // Both samples start equal, so a release without a move has no time between them and gives no
  // speed.
  samples_[0] = samples_[1] = {event->position(), qint64(event->timestamp())};
  if (drag_ == Drag::swipe && swipe_.start) swipe_.start();
  event->accept();
}

void QfPhotoPage::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::none) {
    event->ignore();
    return;
  }
  const QPointF delta = event->position() - lastPosition_;
  lastPosition_ = event->position();
  // Keeps the two latest moves, so the speed reflects the end of the drag and not its average.
  samples_[0] = samples_[1];
  samples_[1] = {event->position(), qint64(event->timestamp())};
  if (drag_ == Drag::pan) {
    state_.panBy(delta);
  } else if (swipe_.update) {
    swipe_.update(delta.x());
  }
}

// Gives pixels per second: 12 px in 8 ms is 12 × 1000 / 8 = 1500. Samples with no time between
// them give zero instead of a division by zero.
QPointF QfPhotoPage::releaseVelocity() const {
  const qint64 ms = samples_[1].ms - samples_[0].ms;
  if (ms <= 0) return {};
  return (samples_[1].position - samples_[0].position) * (1000.0 / double(ms));
}

void QfPhotoPage::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ == Drag::none || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const Drag drag = drag_;
  // Cleared before the callbacks, so whatever they start already finds the drag over.
  drag_ = Drag::none;
  state_.interactionEnded();
  QPointF velocity = releaseVelocity();
  if (qint64(event->timestamp()) - samples_[1].ms > kReleaseStaleMs) velocity = {};
  if (drag == Drag::pan) {
    if (std::hypot(velocity.x(), velocity.y()) >= kFlingMinSpeed) startFling(velocity);
  } else if (swipe_.end) {
    swipe_.end(velocity.x());
  }
  // A drag that ends without a throw still needs its smooth repaint.
  update();
}

void QfPhotoPage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Qt sends press, release, double click, release: the double click is the second press.
  stopFling();
  state_.interactionStarted(1);
  // With no drag set, the release that follows the double click is ignored and cannot end a swipe.
  // The start and end calls around this stay paired.
  drag_ = Drag::none;
  state_.interactionEnded();
  state_.doubleClick(event->position());
}

void QfPhotoPage::wheelEvent(QWheelEvent* event) {
  stopFling();
  markMoving();
  // A scroll counts as a trackpad's when it has both pixel deltas and a phase; anything else is
  // treated as wheel notches.
  const bool trackpad = !event->pixelDelta().isNull() && event->phase() != Qt::NoScrollPhase;
  if (trackpad) {
    // A two-finger scroll moves the picture and never scales it.
    state_.panBy(QPointF(event->pixelDelta()));
  } else {
    // Qt reports 120 for one common wheel notch, so a notch away from the user gives
    // −kWheelNotchPx. High-resolution wheels send smaller parts of it.
    const double dy = -event->angleDelta().y() / 120.0 * kWheelNotchPx;
    state_.wheelStep(dy, event->position());
  }
  event->accept();
}

bool QfPhotoPage::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    // The state works in this widget's coordinates, so the pinch point is mapped first.
    const QPointF at = mapFromGlobal(gesture->globalPosition());
    switch (gesture->gestureType()) {
      case Qt::BeginNativeGesture:
        stopFling();
        state_.interactionStarted(2);
        break;
      case Qt::ZoomNativeGesture:
        markMoving();
        // The gesture's value is the change since the last event: 0.05 scales by 1.05.
        state_.scaleAround(1.0 + gesture->value(), at);
        break;
      case Qt::EndNativeGesture:
        state_.interactionEnded();
        break;
      default:
        break;
    }
    // Native gestures of other types also end here and do not reach the base class.
    return true;
  }
  return QWidget::event(event);
}

void QfPhotoPage::markMoving() {
  moving_ = true;
  stillTimer_.start();
}

void QfPhotoPage::startFling(QPointF velocity) {
  flingVelocity_ = velocity;
  flingTravelled_ = {};
  flingClock_.start();
  flingTimer_.start();
}

// Every new press, wheel step or pinch calls this first, so a throw does not work against the
// hand. The repaint is skipped when no throw was running.
void QfPhotoPage::stopFling() {
  if (!flingTimer_.isActive()) return;
  flingTimer_.stop();
  update();
}

// Works out the whole distance from the elapsed time and pans by what is new since the last tick,
// so a late tick loses nothing. As an example, 1000 px/s with a friction of 0.5 has travelled 1000
// × (0.5 − 1) / ln 0.5, about 721 px, after one second.
void QfPhotoPage::flingTick() {
  // Friction: the speed falls to v × friction^t; the distance is v × (friction^t − 1) / ln f.
  const double t = flingClock_.elapsed() / 1000.0;
  const double decay = std::pow(kPanFriction, t);
  const QPointF travelled = flingVelocity_ * ((decay - 1) / std::log(kPanFriction));
  state_.panBy(travelled - flingTravelled_);
  flingTravelled_ = travelled;
  // The speed nears zero without reaching it, so the throw ends below 1 px per second.
  if (std::hypot(flingVelocity_.x(), flingVelocity_.y()) * decay < 1.0) stopFling();
}

}  // namespace vellora::views
