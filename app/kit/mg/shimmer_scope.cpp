/*
 * Hands shared shimmer data down a widget tree: a scope hangs as a direct child on its host, is
 * found by walking up the parents, and signals when its data changes in a way that matters.
 */
#include "app/kit/mg/shimmer_scope.h"

#include "app/kit/mg/skeleton_box.h"

namespace vellora::kit {

bool ShimmerScopeData::differs(const ShimmerScopeData& next, const ShimmerScopeData& old) {
  return next.animation.data() != old.animation.data() || next.span.data() != old.span.data() ||
         next.base != old.base || next.highlight != old.highlight;
}

ShimmerScope::ShimmerScope(QWidget* host, ShimmerScopeData data)
    : QObject(host), data_(std::move(data)) {
  setObjectName(QStringLiteral("vellora_shimmer_scope"));
}

ShimmerScope* ShimmerScope::install(QWidget* host, ShimmerScopeData data) {
  // Direct children only: a scope deeper down belongs to another widget and must not be
  // overwritten here.
  if (ShimmerScope* existing =
          host->findChild<ShimmerScope*>(QString(), Qt::FindDirectChildrenOnly)) {
    existing->setData(std::move(data));
    return existing;
  }
  auto* scope = new ShimmerScope(host, std::move(data));
  // Boxes already below the host take the new scope now rather than at their next showing.
  for (SkeletonBox* box : host->findChildren<SkeletonBox*>()) box->followScope();
  return scope;
}

ShimmerScope* ShimmerScope::scopeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* scope = w->findChild<ShimmerScope*>(QString(), Qt::FindDirectChildrenOnly))
      return scope;
  }
  return nullptr;
}

void ShimmerScope::setData(ShimmerScopeData data) {
  // Must run before the move, which overwrites the old data and empties the new.
  const bool notify = ShimmerScopeData::differs(data, data_);
  data_ = std::move(data);
  if (notify) emit changed();
}

}  // namespace vellora::kit
