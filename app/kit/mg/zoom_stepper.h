#pragma once

#include "app/kit/mg/slider_accessibility.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::kit {

class MgStateFill;

// A row of zoom steps: one 16 × 28 cell per step, each with a 16 × 20 hover box (the hover
// overlay while the pointer is over that cell, 120 ms) around an 8 × 12 bar, filled and bordered
// in the icon colour up to the current step and only bordered, in the secondary text colour,
// above it. A click picks a cell's step. Keys (key-down and repeats, Shift allowed, never with
// Control, Alt or Meta): Home, End; Down, "-" and keypad minus one step down; Up, "+", "=" and
// keypad plus one up; Left and Right one down and up (swapped right to left). Those keys are
// handled even when the step does not change. Every path clamps the step to the count and calls
// on changed only for a different step. Assistive technology sees a slider whose value reads
// "3/5". UI thread only.
class MgZoomStepper : public QWidget, public MgSliderSemantics {
  Q_OBJECT

 public:
  static constexpr int kCellWidth = 16;
  static constexpr int kCellHeight = 28;

  struct Config {
    int count = 5;
    int index = 0;
    std::function<void(int)> onChanged{};
    QString label{};
  };

  explicit MgZoomStepper(Config config, QWidget* parent = nullptr);
  ~MgZoomStepper() override;

  void setConfig(Config config);
  const Config& config() const { return config_; }

  // The step under the pointer, if any.
  std::optional<int> hoveredStep() const { return hovered_; }
  // The cell rectangle of a step, in the stepper's coordinates (mirrored right to left).
  QRect cellRect(int step) const;
  bool showsFocusRing() const;

  bool sliderEnabled() const override { return true; }
  QString sliderValue() const override;
  std::optional<QString> sliderIncreasedValue() const override;
  std::optional<QString> sliderDecreasedValue() const override;
  void sliderIncrease() override;
  void sliderDecrease() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void setIndex(int requested);
  void setHovered(std::optional<int> step);
  std::optional<int> stepAt(QPoint point) const;
  void syncFills();

  Config config_;
  std::optional<int> hovered_;
  std::optional<int> pressed_;
  bool focused_ = false;
  std::vector<MgStateFill*> fills_;
};

}  // namespace vellora::kit
