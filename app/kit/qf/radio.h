#pragma once

#include "app/kit/qf/toggle_row.h"

#include <QVariant>

#include <functional>

namespace vellora::kit {

// Radio button: a 16 x 16 circle with a 1.5-pixel border (accent when selected, text colour
// otherwise) and, when selected, a filled 8 x 8 accent dot, in a toggle row with corner radius
// 16. Selected when its value equals the group's value; a press calls the change handler with
// its own value. Always enabled. Announced as a checked or unchecked radio button.
class QfRadio : public QfToggleRow {
  Q_OBJECT

 public:
  static constexpr double kSide = 16;
  static constexpr double kDotSide = 8;

  QfRadio(QVariant value, QVariant groupValue, std::function<void(QVariant)> onChanged,
          QString label = QString(), QWidget* parent = nullptr);

  const QVariant& value() const { return value_; }
  void setGroupValue(QVariant groupValue);
  bool isChosen() const { return value_ == groupValue_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  QAccessible::State accessibleState() const override;

 protected:
  void paintControl(QPainter& painter, const QRectF& control) override;

 private:
  QVariant value_;
  QVariant groupValue_;
  std::function<void(QVariant)> onChanged_;
};

}  // namespace vellora::kit
