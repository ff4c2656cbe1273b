/*
 * Replaces the animation held in a slot with a new one and starts it.
 */
#include "app/kit/mg/reveal_animation.h"

namespace vellora::kit {

void startReveal(QObject* owner, int ms, QPointer<QVariantAnimation>& slot,
                 std::function<void(double)> apply) {
  // Deleting the old run at once keeps it from calling its own apply again; an empty slot is fine
  // here.
  delete slot.data();
  auto* animation = new QVariantAnimation(owner);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(ms);
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                   [apply = std::move(apply)](const QVariant& value) { apply(value.toDouble()); });
  slot = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace vellora::kit
