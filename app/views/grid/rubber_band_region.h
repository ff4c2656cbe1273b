#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::views {

// One state of a band: `rect` in content coordinates of the region (x from the viewport's
// left edge, y from the top of the content), `viewportRect` the same in viewport coordinates,
// and whether Command (`additive`) or Shift (`extend`) was held.
struct MgRubberBandDetails {
  QRectF rect;
  QRectF viewportRect;
  bool additive = false;
  bool extend = false;

  bool operator==(const MgRubberBandDetails& other) const = default;
  QString toString() const;
};

// Calls back at the display's pace while started; `now` is the time of the call in seconds on
// its own clock. The region's auto-scroll runs on one; tests step a manual one.
class BandTicker {
 public:
  virtual ~BandTicker() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  virtual double now() const = 0;
  std::function<void()> onTick;
};

// A ticker on a 16 ms timer.
class FrameTicker final : public BandTicker {
 public:
  FrameTicker();
  void start() override;
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }
  double now() const override { return clock_.nsecsElapsed() / 1e9; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
};

// What the region asks of the scroll view around it.
class BandScroll {
 public:
  virtual ~BandScroll() = default;
  virtual QSizeF bandViewportSize() const = 0;
  // The scroll position, or none while the view does not have exactly one.
  virtual std::optional<double> bandScrollOffset() const = 0;
  virtual double bandMinExtent() const = 0;
  virtual double bandMaxExtent() const = 0;
  virtual void bandJumpTo(double offset) = 0;
  // Whether Command (Meta on Apple platforms, else Control) and Shift are held now.
  virtual bool commandHeld() const = 0;
  virtual bool shiftHeld() const = 0;
};

// The drag selection over a scroll view: a press the view accepts, then a drag past the
// threshold, publishes band details on every move, scroll and modifier change, and scrolls on
// its own while the pointer is held near or beyond the top or bottom edge. Released, it ends;
// cancelled or stopped with Escape, it reports a cancel and stays inert until the release.
// One pointer at a time. UI thread only.
class RubberBandRegion : public QObject {
  Q_OBJECT

 public:
  static constexpr double kEdgeZone = 40;
  static constexpr double kMaxSpeed = 1400;  // px per second
  static constexpr double kThreshold = 4;

  struct Callbacks {
    std::function<bool(QPointF position)> mayStart;
    std::function<void(const MgRubberBandDetails&)> onStart;
    std::function<void(const MgRubberBandDetails&)> onUpdate;
    std::function<void(const MgRubberBandDetails&)> onEnd;
    std::function<void()> onCancel;
  };

  // The ticker is the region's; a null one is a FrameTicker.
  RubberBandRegion(BandScroll& scroll, Callbacks callbacks,
                   std::unique_ptr<BandTicker> ticker = nullptr, QObject* parent = nullptr);
  ~RubberBandRegion() override;

  // A primary press of a mouse pointer that is no context click; true when it is tracked.
  bool press(QPointF position);
  void move(QPointF position);
  void release();
  void cancel();
  // A scroll change or a press or release of a modifier while dragging.
  void reevaluate();
  // Escape while dragging: true when it was taken.
  bool escape();

  bool tracking() const { return tracking_; }
  bool dragging() const { return dragging_; }
  double speed() const { return speed_; }
  // The band to paint, in viewport coordinates.
  const std::optional<QRectF>& band() const { return band_; }
  BandTicker& ticker() { return *ticker_; }
  // Replaces the ticker (a stepped one in tests); only while no band is tracked.
  void setTicker(std::unique_ptr<BandTicker> ticker);

 signals:
  void bandChanged();

 private:
  void evaluate();
  void setAutoScroll();
  void tick();
  void end();
  void setBand(std::optional<QRectF> band);

  BandScroll& scroll_;
  Callbacks callbacks_;
  std::unique_ptr<BandTicker> ticker_;
  bool tracking_ = false;
  bool dragging_ = false;
  bool cancelled_ = false;
  bool armedTop_ = false;
  bool armedBottom_ = false;
  QPointF pressPosition_;
  QPointF current_;
  QPointF pressContent_;
  std::optional<MgRubberBandDetails> last_;
  std::optional<QRectF> band_;
  double speed_ = 0;
  double lastTick_ = 0;
};

}  // namespace vellora::views
