#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

namespace vellora::kit {

// An invisible strip that shows the resize-column cursor and reports horizontal drags: the
// first movement past the drag slop → onStart, then every movement → onDelta with the
// horizontal pixels moved, and the release, a lost grab or hiding → onEnd. A press that never
// became a drag, and wheel turns, are handed to the widget below the strip, so the strip only
// takes what it uses. Announced by a desktop-kit message. UI thread only.
class MgResizeHandle : public QWidget {
  Q_OBJECT

 public:
  MgResizeHandle(std::function<void()> onStart, std::function<void(double dx)> onDelta,
                 std::function<void()> onEnd, QWidget* parent = nullptr);

  bool isDragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void finish();
  // The sibling widget under `local` when this strip is not there.
  QWidget* widgetBelow(QPoint local) const;

  std::function<void()> onStart_;
  std::function<void(double)> onDelta_;
  std::function<void()> onEnd_;
  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressGlobal_;
  double lastX_ = 0;
};

}  // namespace vellora::kit
