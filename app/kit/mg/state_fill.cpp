/*
 * Fades a control's background between state colours and supplies those colours. The control calls
 * moveTo() when its state changes and painted() while painting, which mixes from the colour shown
 * at the change toward the target given at paint time. Each change of the transition's value
 * repaints the owner.
 */
#include "app/kit/mg/state_fill.h"

#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

namespace vellora::kit {

namespace {
constexpr int kStateFillMs = 120;
}

MgStateFill::MgStateFill(QWidget* owner)
    : QObject(owner), owner_(owner), transition_(new QfTransition(this, 1)) {
  connect(transition_, &QfTransition::valueChanged, owner, qOverload<>(&QWidget::update));
}

bool MgStateFill::isMoving() const {
  return transition_->isRunning();
}

QfColor MgStateFill::painted(QfColor target) const {
  if (!transition_->isRunning() || !last_) return target;
  return from_.mixedToward(target, transition_->value());
}

void MgStateFill::moveTo(QfColor target) {
  if (last_ && *last_ == target && !transition_->isRunning()) return;
  // Must be read before last_ and the transition are reset: a fade that is interrupted then
  // continues from the mixed colour on screen. The first call has nothing to fade from and starts
  // at the target.
  from_ = last_ ? painted(*last_) : target;
  last_ = target;
  transition_->animateTo(0, 0);
  const bool shown = owner_ && owner_->isVisible();
  transition_->animateTo(1, shown ? QfMotion::duration(owner_, kStateFillMs) : 0);
  if (owner_) owner_->update();
}

MgStates MgFills::shown(MgStates states) {
  if (states & MgState::disabled) states &= ~MgStates(MgState::hovered | MgState::pressed);
  return states;
}

QfColor MgFills::hover(const QWidget* context) {
  return QfPalette::of(context).text().withAlpha(0.06);
}
QfColor MgFills::pressed(const QWidget* context) {
  return QfPalette::of(context).text().withAlpha(0.10);
}
QfColor MgFills::selected(const QWidget* context) {
  return QfPalette::of(context).selectionFill();
}

}  // namespace vellora::kit
