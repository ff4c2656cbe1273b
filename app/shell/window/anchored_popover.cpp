/*
 * Packs the caller's arguments into the popover route's options, opens the route and passes on its
 * result once the popover closes.
 */
#include "app/shell/window/anchored_popover.h"

#include "app/kit/mg/popover_route.h"

namespace vellora::shell {

QCoro::Task<std::optional<QVariant>> showAnchoredPopover(
    QWidget* context, std::function<QWidget*(QWidget* context)> content, double width,
    QString label, std::optional<QRectF> anchor) {
  kit::MgPopoverRoute::Options options;
  options.anchor = anchor;
  options.content = std::move(content);
  options.requestedWidth = width;
  options.label = std::move(label);
  // An empty barrier label is the toolkit's own "Dismiss".
  auto opening = kit::MgPopoverRoute::open(context, std::move(options));
  // The task is a named local moved into the await, so the expression holds no temporary task.
  co_return co_await std::move(opening);
}

}  // namespace vellora::shell
