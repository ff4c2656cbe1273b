#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/kit/qf/color.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollBar;

namespace vellora::kit {

class MgScrollLabelBubble;

// The kit's vertical scrollbar, laid over a scroll area whose own vertical bar it switches
// off (the area's QScrollBar stays the scroll position it reads and moves). The thumb is 8 px
// thick, radius 4, at least 18 px long, 2 px from the trailing edge, no margin along the track,
// in the secondary text colour at alpha 0.4; it shows when the area scrolls and fades out over
// 300 ms after 2 s without scrolling. Dragging the thumb with the mouse scrolls; with a label
// callback, a bubble beside the pointer shows the label for the current offset while the drag
// lasts. The widget is the thumb itself, so pointer input elsewhere reaches the area.
// Owned by the area (a child widget); UI thread only.
class MgScrollbar : public QWidget {
  Q_OBJECT

 public:
  // Gives the label for a scroll offset, or nothing.
  using LabelCallback = std::function<std::optional<QString>(int offset)>;

  static constexpr double kThickness = 8;
  static constexpr double kRadius = 4;
  static constexpr double kMinThumbLength = 18;
  static constexpr double kEdgeGap = 2;
  static constexpr int kIdleMs = 2000;
  static constexpr int kFadeMs = 300;

  // `timers`: null for real timers (tests hand a ManualTimerScheduler).
  explicit MgScrollbar(QAbstractScrollArea* area, LabelCallback label = {},
                       TimerScheduler* timers = nullptr);
  ~MgScrollbar() override;

  QAbstractScrollArea* area() const { return area_; }
  // 1 while scrolling, falling to 0 after the idle time.
  double thumbOpacity() const { return opacity_; }
  // The thumb's rectangle in the area's viewport; empty when there is nothing to scroll.
  QRectF thumbRect() const;
  // The bubble while a labelled drag shows one, else null.
  MgScrollLabelBubble* labelBubble() const;
  bool isDragging() const { return dragging_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void place();
  void onScrolled();
  void startFade();
  void setOpacity(double opacity);
  void updateLabel();
  void hideLabel();
  QScrollBar* bar() const;

  QPointer<QAbstractScrollArea> area_;
  LabelCallback label_;
  std::unique_ptr<TimerScheduler> ownTimers_;
  TimerScheduler* timers_;
  Timer idle_;
  Timer fadeFrames_;
  Timer fadeEnd_;
  qint64 fadeStartMs_ = 0;
  double opacity_ = 0;

  bool dragging_ = false;
  double dragStartY_ = 0;
  int dragStartValue_ = 0;
  std::optional<QPoint> labelAnchor_;  // the pointer in the viewport while a label shows
  QPointer<MgScrollLabelBubble> bubble_;
};

}  // namespace vellora::kit
