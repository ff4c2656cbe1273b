/*
 * Centres one dialog in a layer over the window, paints its shadow and opens such layers.
 * openMgDialog counts the route, sets its barrier, inserts it into the host and only then runs the
 * builder, so the dialog is built inside the window. dialogGeometry works out the box, and
 * relayout applies it on opening and whenever the dialog posts a layout request.
 */
#include "app/kit/mg/dialog_route.h"

#include "app/kit/mg/soft_shadow.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_scope.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace vellora::kit {

MgDialogRoute::MgDialogRoute(QWidget* opener) : OverlayLayer(Kind::route, opener) {
  setObjectName(QStringLiteral("MgDialogRoute"));
}

void MgDialogRoute::setDialog(QWidget* dialog) {
  // The former dialog must stop triggering relayouts of this route.
  if (dialog_) dialog_->removeEventFilter(this);
  dialog_ = dialog;
  dialog->setParent(this);
  // A dialog whose content changes height is placed again.
  dialog->installEventFilter(this);
}

void MgDialogRoute::setPreferredWidth(std::optional<int> width) {
  preferredWidth_ = width;
}

QRect MgDialogRoute::dialogGeometry(const QSize& hostSize) const {
  if (!dialog_) return {};
  const int room = std::max(0, hostSize.width() - 2 * kInset);
  int minWidth = 0;
  int maxWidth = room;
  // With a preferred width of 560, a window 1000 wide has room for 952, so both bounds are 560 and
  // the size hint has no say. A window 500 wide has room for 452: that becomes the upper bound,
  // and the lower one drops to 0.
  if (preferredWidth_) {
    maxWidth = std::min(*preferredWidth_, room);
    minWidth = *preferredWidth_ < room ? *preferredWidth_ : 0;
  }
  const int width = std::clamp(dialog_->sizeHint().width(), minWidth, maxWidth);
  const int wanted =
      dialog_->hasHeightForWidth() ? dialog_->heightForWidth(width) : dialog_->sizeHint().height();
  // The height is taken for the width just chosen, since wrapped text grows taller as it narrows.
  const int height = std::min(wanted, std::max(0, hostSize.height() - 2 * kInset));
  return QRect((hostSize.width() - width) / 2, (hostSize.height() - height) / 2, width, height);
}

void MgDialogRoute::relayout(const QSize& hostSize) {
  OverlayLayer::relayout(hostSize);
  if (dialog_) dialog_->setGeometry(dialogGeometry(hostSize));
}

bool MgDialogRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dialog_ && event->type() == QEvent::LayoutRequest) {
    // The route's own size stands for the host's here.
    relayout(size());
  }
  return OverlayLayer::eventFilter(watched, event);
}

void MgDialogRoute::paintEvent(QPaintEvent* event) {
  OverlayLayer::paintEvent(event);
  if (!dialog_ || !dialog_->isVisible()) return;
  // The dialog's elevation: its theme's shadow colour in soft rings around the frame.
  const QfThemeData* theme = QfThemeScope::themeOf(this);
  const QfColor shadow =
      theme && theme->dialog ? theme->dialog->shadow : QfPalette::of(this).text().withAlpha(0.3);
  const double radius = theme && theme->dialog ? theme->dialog->radius : 12;
  const double elevation = theme && theme->dialog ? theme->dialog->elevation : 12;
  // Rings at half the strength of the kit's drop shadow, spreading the elevation around the frame.
  QPainter painter(this);
  // With the fallback elevation of 12 the last two arguments are 4 and 24.
  paintSoftShadow(painter, QRectF(dialog_->geometry()), radius,
                  shadow.withAlpha(shadow.toQColor().alphaF() / 2), elevation / 3, 2 * elevation);
}

MgDialogRoute* openMgDialog(QWidget* context,
                            const std::function<QWidget*(MgDialogRoute&)>& builder,
                            QfColor barrierColour, bool barrierDismissible,
                            MgDialogCount* oneAtATime) {
  Q_ASSERT(context);
  auto* route = new MgDialogRoute(context);
  // Checked and counted now, before any turn of the event loop.
  if (oneAtATime && !oneAtATime->enter(route, /*exclusive=*/true)) {
    // A refused enter returns before counting or connecting anything, so deleting the route lowers
    // no count.
    delete route;
    return nullptr;
  }
  // Not exclusive, so a dialog may open on top of another one.
  modalDialogCount().enter(route);
  route->setModalBarrier(true, barrierDismissible, barrierColour);
  OverlayHost* host = OverlayHost::forWidget(context);
  host->insert(route);
  if (QWidget* dialog = builder(*route)) {
    if (dialog->parentWidget() != route) route->setDialog(dialog);
  }
  // Placed before it is shown, so the dialog first appears at its final box.
  route->relayout(host->root()->size());
  if (route->dialog()) route->dialog()->show();
  return route;
}

}  // namespace vellora::kit
