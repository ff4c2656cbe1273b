/*
 * Shows a video item with one of three faces: still, frame or error. rebuild() picks the face
 * again whenever the controller changes or the page gains or loses its current place. The page
 * paints the still itself, while the frame and the error panel are child widgets that it shows,
 * hides and places. The frame widget borrows the surface of the controller's handle, tells it the
 * wanted pixel size, and either paints its images or hosts its view.
 */
#include "app/views/video/viewer_video_page.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/views/video/video_playback_controller.h"
#include "app/views/video/video_surface.h"

#include <QPainter>
#include <QThread>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

ViewerVideoError::ViewerVideoError(bool videoUnavailable, std::function<void()> openInSystemPlayer,
                                   QWidget* parent)
    : QWidget(parent), videoUnavailable_(videoUnavailable) {
  setObjectName(QStringLiteral("viewer-video-error"));
  // message() can be called here because videoUnavailable_ is set in the initializer list.
  auto* text = new MgStyledLabel(message(),
                                 [](const QWidget* place) { return QfTypography::body14(place); });
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  const auto texts = l10n::AppLocalizations::of(this);
  auto* open = new MgButton(texts->openInSystemPlayer(), std::move(openInSystemPlayer),
                            MgButtonKind::secondary);
  open->setObjectName(QStringLiteral("viewer-video-open-external"));
  auto* column = new QVBoxLayout(this);
  column->addStretch();
  column->setContentsMargins(24, 0, 24, 0);
  column->addWidget(text);
  column->addSpacing(12);
  column->addWidget(open, 0, Qt::AlignHCenter);
  column->addStretch();
}

QString ViewerVideoError::message() const {
  const auto texts = l10n::AppLocalizations::of(this);
  return videoUnavailable_ ? texts->videoPlaybackNeedsLibmpv() : texts->videoPlayFailed();
}

ViewerVideoFrame::ViewerVideoFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("viewer-video-frame"));
  // Clicks and drags pass through the picture to the widgets beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ViewerVideoFrame::setSurface(VideoSurface* surface) {
  if (surface_ == surface) return;
  // The old surface is let go in full before the new one is stored: its signal no longer repaints
  // this widget, and deleting its view clears view_ through the QPointer. Both steps do nothing
  // when there was no old surface.
  disconnect(frames_);
  delete view_.data();
  surface_ = surface;
  if (surface) {
    view_ = surface->createView(this);
    // A view shows its frames by itself. Without one, each frameChanged() has to trigger a repaint
    // here.
    if (view_) {
      view_->setGeometry(rect());
      view_->show();
    } else {
      frames_ = connect(surface, &VideoSurface::frameChanged, this, qOverload<>(&QWidget::update));
    }
    // A new surface has not heard the size yet, and no resize event comes if the box stays the
    // same.
    sendTargetSize();
  }
  update();
}

void ViewerVideoFrame::sendTargetSize() {
  // Sends device pixels: a box of 800 × 450 at a pixel ratio of 2 asks for 1600 × 900.
  if (surface_) surface_->setTargetSize(size() * devicePixelRatioF());
}

void ViewerVideoFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (view_) view_->setGeometry(rect());
  sendTargetSize();
}

void ViewerVideoFrame::paintEvent(QPaintEvent*) {
  if (!surface_ || view_ || surface_->frame().isNull()) return;
  const QImage& frame = surface_->frame();
  // Contain fit, centred; the rest stays transparent. Fast scaling: frames change every tick.
  const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
  QPainter painter(this);
  painter.drawImage(target, frame);
}

// inputs_ is declared before controller_, so it is already filled when controller_ is read from
// it.
ViewerVideoPage::ViewerVideoPage(Inputs inputs, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      controller_(inputs_.controller),
      frame_(new ViewerVideoFrame(this)) {
  setObjectName(QStringLiteral("viewer-video-page"));
  if (controller_) {
    connect(controller_, &VideoPlaybackController::changed, this, &ViewerVideoPage::rebuild);
  }
  rebuild();
}

void ViewerVideoPage::setStill(QImage still) {
  // The still has no part in choosing the face, so a repaint is enough.
  inputs_.still = std::move(still);
  update();
}

void ViewerVideoPage::setCurrent(bool isCurrent) {
  if (inputs_.isCurrent == isCurrent) return;
  inputs_.isCurrent = isCurrent;
  rebuild();
}

bool ViewerVideoPage::isControllersVideo() const {
  // Pages can share one controller; comparing keys keeps a page from showing another item's video.
  return inputs_.isCurrent && controller_ && controller_->currentKey() == inputs_.item.key();
}

// Takes the full width first and falls back to the full height if that is too tall. A 1600 × 1000
// page at 16:9 gives 1600 × 900, 50 px from the top; at ratio 0.5 the height would be 3200, so the
// box is 500 × 1000, 550 px from the left.
QRect ViewerVideoPage::frameBox(QSize page, double aspectRatio) {
  const double ratio = aspectRatio > 0 ? aspectRatio : 16.0 / 9.0;
  QSizeF box(page.width(), page.width() / ratio);
  if (box.height() > page.height()) box = QSizeF(page.height() * ratio, page.height());
  const QSize rounded(qRound(box.width()), qRound(box.height()));
  return QRect(QPoint((page.width() - rounded.width()) / 2, (page.height() - rounded.height()) / 2),
               rounded);
}

void ViewerVideoPage::rebuild() {
  Q_ASSERT(QThread::currentThread() == thread());
  const bool controllersVideo = isControllersVideo();
  VideoPlayerHandle* handle = controllersVideo ? controller_->handle() : nullptr;
  Face face = Face::still;
  // The error wins over a ready handle. Missing playback support counts without a controller, but
  // only on the current page.
  if ((inputs_.isCurrent && inputs_.videoUnavailable) ||
      (controllersVideo && controller_->hasFailed())) {
    face = Face::error;
  } else if (handle && handle->state().ready) {
    face = Face::frame;
  }
  // The panel is made at the first error and then kept. It gets its geometry here because the page
  // may not be resized again.
  if (face == Face::error && !error_) {
    error_ = new ViewerVideoError(inputs_.videoUnavailable, inputs_.openInSystemPlayer, this);
    error_->setGeometry(rect());
  }
  if (error_) error_->setVisible(face == Face::error);
  if (face == Face::frame) {
    frame_->setSurface(handle->videoSurface());
    aspectRatio_ = handle->state().aspectRatio;
    frame_->setGeometry(frameBox(size(), aspectRatio_));
  } else {
    // Dropping the surface deletes its view and ends the repaints, so a page that stops being
    // current holds on to nothing of the player.
    frame_->setSurface(nullptr);
  }
  frame_->setVisible(face == Face::frame);
  // The frame and the panel repaint themselves; the page has to repaint only when its own still
  // appears or goes.
  if (face != face_) {
    face_ = face;
    update();
  }
}

void ViewerVideoPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (error_) error_->setGeometry(rect());
  frame_->setGeometry(frameBox(size(), aspectRatio_));
}

void ViewerVideoPage::paintEvent(QPaintEvent*) {
  if (face_ != Face::still || inputs_.still.isNull()) return;
  const QSize fitted = inputs_.still.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
  QPainter painter(this);
  // The still seldom changes, so it can afford the slower, smoother scaling.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, inputs_.still);
}

}  // namespace vellora::views
