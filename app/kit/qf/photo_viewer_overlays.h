#pragma once

#include "app/kit/qf/color.h"

#include <QMargins>
#include <QWidget>

#include <functional>

class QPainter;

namespace vellora::kit {

// The darkening behind the photo viewer's captions: a linear gradient of #222222 from alpha
// 0.72 to 0, from the bottom edge up, or from the top edge down. A plain value.
struct QfScrimDecoration {
  QfColor start;
  QfColor end;
  bool fromTop = false;

  void paint(QPainter& painter, const QRectF& rect) const;
  friend bool operator==(const QfScrimDecoration&, const QfScrimDecoration&) = default;
};

struct QfPhotoViewer {
  static QfScrimDecoration scrimDecoration(bool fromTop);
};

// The viewer's caption laid over the bottom scrim: inside the safe area of the left, right and
// bottom edges (not the top), padded 16 on the left, top and right and 4 at the bottom. UI
// thread only.
class QfPhotoViewerBottomBar : public QWidget {
  Q_OBJECT

 public:
  explicit QfPhotoViewerBottomBar(QWidget* caption, QWidget* parent = nullptr);

  // The parts of the window the system covers (none on the desktop).
  void setSafeArea(QMargins safeArea);
  QWidget* caption() const { return caption_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateMargins();
  QWidget* caption_;
  QMargins safeArea_;
};

// A viewer page stretched over the available space inside a tap area that takes every press
// the page leaves and calls the tap handler on release. Left out of accessibility. UI thread
// only.
class QfPhotoViewerPageTapArea : public QWidget {
  Q_OBJECT

 public:
  QfPhotoViewerPageTapArea(std::function<void()> onTap, QWidget* page, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  bool pressed_ = false;
};

}  // namespace vellora::kit
