#pragma once

#include "app/kit/qf/palette.h"
#include "app/kit/qf/toggle_row.h"

#include <functional>

namespace vellora::kit {

class QfTransition;

// The checkbox indicator as drawn at 24 x 24 in `box`: corner radius 6 and a 1.5-pixel border;
// `checked` from 0 (no fill, border in the text colour) to 1 (accent fill and border) blends the
// two; the check mark (18 pixels, on-accent) shows when `showMark`. Disabled: opacity 0.35.
void paintQfCheckboxIndicator(QPainter& painter, const QRectF& box, double checked, bool showMark,
                              bool enabled, const QfPalette& palette);

// Checkbox: the indicator scaled to 18 x 18 in a toggle row with corner radius 4. A press calls
// the change handler (absent: disabled) with the opposite value; the caller sets the new value.
// Fill and border follow the value over 150 ms. Announced as a checkbox with its value.
class QfCheckbox : public QfCheckableRow {
  Q_OBJECT

 public:
  static constexpr double kIndicatorSide = 18;

  QfCheckbox(bool value, std::function<void(bool)> onChanged, QString label = QString(),
             QWidget* parent = nullptr);

  // The indicator's opacity in the current state.
  double indicatorOpacity() const;

  QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }

 protected:
  void paintControl(QPainter& painter, const QRectF& control) override;
  void showValue(bool value) override;

 private:
  QfTransition* checked_;
};

}  // namespace vellora::kit
