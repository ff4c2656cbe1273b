#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/color.h"

#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace vellora::kit {

// The row that holds a checkbox, a radio button or a switch: the control inside a box with 2
// pixels of padding and the row's corner radius, filled with the text colour at alpha 0.06 while
// hovered and ringed while focused; with a label, a gap of 8 and the label in body 14 (the
// secondary text colour when disabled), at most two lines, the row at least 28 high. The whole
// row is the click target. Subclasses paint the control. UI thread only.
class QfToggleRow : public MgInteractive {
  Q_OBJECT

 public:
  const QString& label() const { return label_; }
  void setLabel(QString label);

  // The control's box (control plus padding) and the control itself, in widget coordinates.
  QRectF boxRect() const;
  QRectF controlRect() const;
  // The label's colour in the current state.
  QfColor labelColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return !label_.isEmpty(); }
  int heightForWidth(int width) const override;

 protected:
  QfToggleRow(QSizeF controlSize, double radius, QWidget* parent);

  virtual void paintControl(QPainter& painter, const QRectF& control) = 0;
  // The opacity of the whole row (the switch fades when disabled).
  virtual double rowOpacity() const { return 1.0; }

  void paintEvent(QPaintEvent* event) override;

 private:
  int labelHeight(double width) const;

  QSizeF controlSize_;
  double radius_;
  QString label_;
};

// A toggle row with an on/off value: a press calls the change handler (absent: disabled) with
// the opposite value and the caller sets the new value. Announced as checkable with its value.
class QfCheckableRow : public QfToggleRow {
  Q_OBJECT

 public:
  bool value() const { return value_; }
  void setValue(bool value);
  void setOnChanged(std::function<void(bool)> onChanged);

  QAccessible::State accessibleState() const override;

 protected:
  QfCheckableRow(bool value, QSizeF controlSize, double radius, QWidget* parent);

  // Shows a new value (the control moves to it).
  virtual void showValue(bool value) = 0;

 private:
  bool value_;
  std::function<void(bool)> onChanged_;
};

}  // namespace vellora::kit
