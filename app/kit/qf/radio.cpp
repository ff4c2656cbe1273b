/*
 * Draws one option of a radio group and reports presses on it. A press leaves groupValue_
 * untouched and only hands value_ to the handler; the dot appears once the owner passes the new
 * group value to setGroupValue(). Painting and the accessible state both ask isChosen(), so they
 * cannot disagree.
 */
#include "app/kit/qf/radio.h"

#include "app/kit/qf/palette.h"

#include <QPainter>

namespace vellora::kit {

namespace {

constexpr double kRadioBorder = 1.5;

}  // namespace

QfRadio::QfRadio(QVariant value, QVariant groupValue, std::function<void(QVariant)> onChanged,
                 QString label, QWidget* parent)
    : QfToggleRow(QSizeF(kSide, kSide), 16, parent),
      value_(std::move(value)),
      groupValue_(std::move(groupValue)),
      onChanged_(std::move(onChanged)) {
  setLabel(std::move(label));
  setOnPress([this] {
    if (!onChanged_) return;
    // Runs a copy, so the callable outlives the call even if the handler deletes this radio.
    const auto onChanged = onChanged_;
    onChanged(value_);
  });
}

void QfRadio::setGroupValue(QVariant groupValue) {
  if (groupValue == groupValue_) return;
  groupValue_ = std::move(groupValue);
  // The event names the bit that changed, not its new value, so groupValue_ is stored first.
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  update();
}

QAccessible::State QfRadio::accessibleState() const {
  QAccessible::State state = QfToggleRow::accessibleState();
  state.checkable = true;
  state.checked = isChosen();
  return state;
}

void QfRadio::paintControl(QPainter& painter, const QRectF& control) {
  const QfPalette& palette = QfPalette::of(this);
  const QfColor color = isChosen() ? palette.accent() : palette.text();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color.toQColor(), kRadioBorder));
  painter.setBrush(Qt::NoBrush);
  // The pen straddles the outline, so an inset of 0.75 keeps the whole stroke inside the 16-pixel
  // control.
  painter.drawEllipse(
      control.adjusted(kRadioBorder / 2, kRadioBorder / 2, -kRadioBorder / 2, -kRadioBorder / 2));
  if (isChosen()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accent().toQColor());
    painter.drawEllipse(control.center(), kDotSide / 2, kDotSide / 2);
  }
}

}  // namespace vellora::kit
