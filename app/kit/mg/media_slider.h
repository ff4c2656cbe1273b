#pragma once

#include "app/kit/mg/slider_accessibility.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace vellora::kit {

class QfTransition;

// The playback position bar of the video viewer: a 4 px track inset 6 px from both ends, the
// progress fill from the start side and a round thumb (8 px, 12 px while hovered, focused or
// dragged, over 120 ms). Positions are microseconds. The slider is enabled only for a media
// duration of at least 1 µs; disabled, it takes no pointer, key or focus and draws in the
// secondary text colour.
//
// Pointer: a tap seeks (on changed); a drag reports start, every update and its end (or cancel,
// when the slider is hidden or loses its duration mid-drag) with the position under the pointer,
// which is drawn while the drag lasts. Keys (key-down and repeats, no Control, Alt or Meta): Home,
// End, and the arrows one step forward or back (swapped right to left). Keys and accessibility
// start from the clamped position, never from the drag position. Assistive technology sees one
// slider with the formatted position and, when enabled, increase and decrease actions.
// UI thread only.
class MgMediaSlider : public QWidget, public MgSliderSemantics {
  Q_OBJECT

 public:
  using Duration = std::chrono::microseconds;
  static constexpr int kHeight = 28;
  static constexpr int kInset = 6;

  struct Config {
    Duration position{0};
    Duration duration{0};
    std::function<void(Duration)> onChanged{};
    std::function<void(Duration)> onChangeStart{};
    std::function<void(Duration)> onChange{};
    std::function<void(Duration)> onChangeEnd{};
    Duration step{std::chrono::seconds(5)};
    QString label{};
    std::function<QString(Duration)> valueFormatter{};
  };

  explicit MgMediaSlider(Config config, QWidget* parent = nullptr);
  ~MgMediaSlider() override;

  // A new configuration from the caller (a new position, usually).
  void setConfig(Config config);
  const Config& config() const { return config_; }

  // The rules of positions, for a media `duration`.
  static Duration clampTo(Duration value, Duration duration);
  static double fractionOf(Duration value, Duration duration);
  // The position under a pointer at `x` in a slider `width` wide.
  static Duration positionAt(double x, double width, Duration duration, bool rightToLeft);

  bool isActive() const { return config_.duration >= Duration(1); }
  std::optional<Duration> dragPosition() const { return dragPosition_; }
  // The fraction the fill and thumb show: the drag position's while dragging.
  double drawnFraction() const;
  // The thumb's diameter as painted now, and the one it moves toward.
  double thumbDiameter() const;
  double targetThumbDiameter() const;
  // Whether the focus ring shows (enabled, focused, keyboard mode).
  bool showsFocusRing() const;

  // What assistive technology reads: the formatted clamped position, and, when enabled, the
  // values one step on and back.
  bool sliderEnabled() const override { return isActive(); }
  QString sliderValue() const override;
  std::optional<QString> sliderIncreasedValue() const override;
  std::optional<QString> sliderDecreasedValue() const override;
  void sliderIncrease() override;
  void sliderDecrease() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void seek(Duration value);
  void startDrag(double x);
  void updateDrag(double x);
  void endDrag();
  void refreshLook();
  Duration pointerPosition(double x) const;

  Config config_;
  bool hovered_ = false;
  bool focused_ = false;
  std::optional<Duration> dragPosition_;
  std::optional<QPoint> pressAt_;  // a press that is a tap until it moves far enough
  QfTransition* thumb_;            // 0: 8 px, 1: 12 px
};

}  // namespace vellora::kit
