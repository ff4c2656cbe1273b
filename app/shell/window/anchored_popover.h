#pragma once

#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::shell {

// Opens a popover of the kit from `context`, `width` wide, below `anchor` (in the coordinates
// of the window's overlay; none: the context's own box), with the content the builder makes
// and the accessible label. Answers the popover's result when it closes. UI thread only.
QCoro::Task<std::optional<QVariant>> showAnchoredPopover(
    QWidget* context, std::function<QWidget*(QWidget* context)> content, double width,
    QString label, std::optional<QRectF> anchor = std::nullopt);

}  // namespace vellora::shell
