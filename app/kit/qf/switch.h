#pragma once

#include "app/core/value.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/toggle_row.h"
#include "app/kit/theme/kit_enums.h"

#include <functional>
#include <tuple>

namespace vellora::kit {

class QfTransition;

// The measures of a switch indicator, by the position of its size among QfSwitchSize's members.
struct QfToggleMetrics {
  double trackWidth = 0;
  double trackHeight = 0;
  double trackRadius = 0;
  double thumbSide = 0;
  double thumbRadius = 0;
  double thumbInset = 3;  // from the track's left and right ends

  QSizeF trackSize() const { return QSizeF(trackWidth, trackHeight); }
  // The thumb in `track` at `position` (0 off, at the left; 1 on, at the right), centred
  // vertically.
  QRectF thumbRect(const QRectF& track, double position) const;

  auto fields() const {
    return std::tie(trackWidth, trackHeight, trackRadius, thumbSide, thumbRadius, thumbInset);
  }
  VELLORA_VALUE(QfToggleMetrics)
};

QfToggleMetrics qfToggleMetricsAt(int position);
QfToggleMetrics qfToggleMetrics(QfSwitchSize size);

// Paints the indicator: the track (switch track on or off, blended by `position`) and the
// square thumb.
void paintQfToggle(QPainter& painter, const QRectF& track, const QfToggleMetrics& metrics,
                   double position, const QfPalette& palette);

// The switch indicator alone, not interactive: a value and a size; track colour and thumb
// position follow the value over 200 ms on an ease-in-out curve. UI thread only.
class QfToggle : public QWidget {
  Q_OBJECT

 public:
  explicit QfToggle(bool value, QfSwitchSize size = QfSwitchSize::xs, QWidget* parent = nullptr);

  bool value() const { return value_; }
  void setValue(bool value);
  // The thumb's position now, 0 (off) to 1 (on).
  double position() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool value_;
  QfToggleMetrics metrics_;
  QfTransition* position_;
};

// Switch: the indicator at size xs in a toggle row with corner radius 8, without visible label;
// a press calls the change handler (absent: disabled) with the opposite value. At opacity 0.4
// when disabled. Announced as a toggle with its value and label.
class QfSwitch : public QfCheckableRow {
  Q_OBJECT

 public:
  QfSwitch(bool value, std::function<void(bool)> onChanged, QString accessibilityLabel,
           QWidget* parent = nullptr);

  double position() const;
  // The track and thumb as painted now, in widget coordinates.
  QRectF trackRect() const { return controlRect(); }
  QRectF thumbRect() const;

  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }

 protected:
  void paintControl(QPainter& painter, const QRectF& control) override;
  double rowOpacity() const override;
  void showValue(bool value) override;

 private:
  QfTransition* position_;
};

}  // namespace vellora::kit
