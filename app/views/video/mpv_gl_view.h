#pragma once

#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <QPointer>

namespace vellora::views {

class MpvGlSurface;

// Shows the frames of an OpenGL video surface: the newest texture, contained and centred on
// black, drawn when the surface says a frame arrived; each shown frame is reported back so
// that libmpv can time the next. Passes the pointer through to the page. UI thread only.
class MpvGlView final : public QOpenGLWidget {
  Q_OBJECT

 public:
  MpvGlView(MpvGlSurface* surface, QWidget* parent = nullptr);
  ~MpvGlView() override;

  // How many frames this view has drawn a texture for.
  int drawnFrames() const { return drawn_; }

 protected:
  void initializeGL() override;
  void paintGL() override;
  void resizeGL(int width, int height) override;

 private:
  QPointer<MpvGlSurface> surface_;
  QOpenGLTextureBlitter blitter_;
  int drawn_ = 0;
};

}  // namespace vellora::views
