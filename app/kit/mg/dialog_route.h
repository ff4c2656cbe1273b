#pragma once

#include "app/kit/mg/dialog_count.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/qf/color.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::kit {

// The route of one modal dialog: a layer over the whole window, behind its barrier, that
// centres its dialog 24 px inside the window at least. A dialog with a preferred width is that
// wide while it fits in the window less 48, else it shrinks with the window; its height is its
// height for that width, at most the window's less 48. close() finishes it with a value.
// UI thread only.
class MgDialogRoute : public OverlayLayer {
  Q_OBJECT

 public:
  static constexpr int kInset = 24;

  explicit MgDialogRoute(QWidget* opener);

  // Takes the dialog in as the route's only child.
  void setDialog(QWidget* dialog);
  QWidget* dialog() const { return dialog_; }
  // Absent: as wide as the dialog's size hint, within the window.
  void setPreferredWidth(std::optional<int> width);
  void close(QVariant value) { finish(std::move(value)); }

  // The dialog's box for a window of `hostSize`.
  QRect dialogGeometry(const QSize& hostSize) const;
  void relayout(const QSize& hostSize) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> dialog_;
  std::optional<int> preferredWidth_;
};

// Opens a dialog on the window's outermost overlay with the opener's theme, and counts it in
// modalDialogCount() until it closes. With `oneAtATime`, refuses while a dialog of that count
// is open: nothing opens and null is answered. Both counts are checked and raised here, before
// any turn of the event loop, so two opens in the same turn cannot both pass. The builder makes
// the dialog for its route (the route is already in the window, so the dialog's controls find
// the opener's theme).
MgDialogRoute* openMgDialog(QWidget* context,
                            const std::function<QWidget*(MgDialogRoute&)>& builder,
                            QfColor barrierColour, bool barrierDismissible = true,
                            MgDialogCount* oneAtATime = nullptr);

// openMgDialog, then the dialog's value: none when it closed without one, when its value is
// not a T, or when it was refused.
template <typename T>
QCoro::Task<std::optional<T>> showMgDialog(QWidget* context,
                                           std::function<QWidget*(MgDialogRoute&)> builder,
                                           QfColor barrierColour, bool barrierDismissible = true,
                                           MgDialogCount* oneAtATime = nullptr) {
  QPointer<MgDialogRoute> route =
      openMgDialog(context, builder, barrierColour, barrierDismissible, oneAtATime);
  if (!route) co_return std::nullopt;
  const std::optional<QVariant> value = co_await route->result();
  if (!value || !value->template canConvert<T>()) co_return std::nullopt;
  co_return value->template value<T>();
}

}  // namespace vellora::kit
