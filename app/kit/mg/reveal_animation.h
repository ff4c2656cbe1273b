#pragma once

#include <QPointer>
#include <QVariantAnimation>

#include <functional>

namespace vellora::kit {

// Runs `apply` with t from 0 to 1 over `ms` on an animation owned by `owner`, stopping the one
// held in `slot` first; `slot` then holds the new one until it ends and deletes itself.
void startReveal(QObject* owner, int ms, QPointer<QVariantAnimation>& slot,
                 std::function<void(double)> apply);

}  // namespace vellora::kit
