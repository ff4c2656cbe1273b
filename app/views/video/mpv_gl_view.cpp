/*
 * Draws a video surface's textures in a widget. A frameChanged signal schedules a repaint, in
 * which paintGL() takes the current frame and blits it; resizes flow back to the surface as its
 * target size.
 */
#include "app/views/video/mpv_gl_view.h"

#include "app/views/video/mpv_gl_surface.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace vellora::views {

MpvGlView::MpvGlView(MpvGlSurface* surface, QWidget* parent)
    : QOpenGLWidget(parent), surface_(surface) {
  setObjectName(QStringLiteral("viewer-video-gl"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (surface) {
    connect(surface, &VideoSurface::frameChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QOpenGLWidget::frameSwapped, surface, &MpvGlSurface::reportSwap);
  }
}

MpvGlView::~MpvGlView() {
  // Without initializeGL() there is nothing to free; otherwise the blitter's OpenGL objects need
  // this widget's context current.
  if (!blitter_.isCreated()) return;
  makeCurrent();
  blitter_.destroy();
  doneCurrent();
}

void MpvGlView::initializeGL() {
  blitter_.create();
}

void MpvGlView::resizeGL(int width, int height) {
  // Qt passes logical units, while the target is in device pixels: 800x450 at ratio 1.5 becomes
  // 1200x675.
  if (surface_) surface_->setTargetSize(QSize(width, height) * devicePixelRatioF());
}

void MpvGlView::paintGL() {
  QOpenGLFunctions* gl = context()->functions();
  gl->glClearColor(0, 0, 0, 1);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  if (!surface_ || !blitter_.isCreated()) return;
  const MpvGlSurface::ShownFrame frame = surface_->takeFrame();
  // Before the first frame and after dispose, the view stays black.
  if (!frame.texture || frame.size.isEmpty()) return;
  const QRect viewport(QPoint(0, 0), size() * devicePixelRatioF());
  // A 1600x900 frame in an 800x600 viewport becomes 800x450, placed 75 pixels down.
  const QSize fitted = frame.size.scaled(viewport.size(), Qt::KeepAspectRatio);
  const QRect target(
      QPoint((viewport.width() - fitted.width()) / 2, (viewport.height() - fitted.height()) / 2),
      fitted);
  blitter_.bind();
  blitter_.blit(frame.texture, QOpenGLTextureBlitter::targetTransform(target, viewport),
                QOpenGLTextureBlitter::OriginBottomLeft);
  blitter_.release();
  ++drawn_;
}

}  // namespace vellora::views
