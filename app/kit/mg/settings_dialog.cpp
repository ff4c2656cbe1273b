/*
 * Frames content built by the caller as a modal dialog. open() hands openMgDialog a builder, and
 * the constructor ties the new frame to its route before it builds the content. Closing goes
 * through the route, held in a QPointer, so a request made after the route is gone does nothing.
 */
#include "app/kit/mg/settings_dialog.h"

#include "app/kit/mg/dialog.h"
#include "app/kit/mg/settings_layout.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_scope.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace vellora::kit {

MgSettingsDialog::MgSettingsDialog(Config config, MgDialogRoute& route)
    : QWidget(nullptr), preferred_(config.preferredSize), route_(&route) {
  setObjectName(QStringLiteral("MgSettingsDialog"));
  setAccessibleName(config.label);
  // Holds the focus for Escape; Tab never lands on the frame itself.
  setFocusPolicy(Qt::ClickFocus);
  route.setDialog(this);
  route.setPreferredWidth(std::max(0, preferred_.width()));
  if (config.closeGuard) route.setCloseGuard(std::move(config.closeGuard));
  const QfThemeData* theme = QfThemeScope::themeOf(&route);
  // The settings sidebar looks this property up to round its fill with the frame's corners.
  setProperty(kMgClipRadiusProperty, theme && theme->dialog ? theme->dialog->radius : 12.0);
  if (config.content) {
    content_ = config.content(*this);
    if (content_) {
      content_->setParent(this);
      content_->show();
    }
  }
  mg_dialog::focusLater(this);
}

MgSettingsDialog::~MgSettingsDialog() = default;

MgDialogRoute* MgSettingsDialog::open(QWidget* context, Config config, MgDialogCount* oneAtATime) {
  return openMgDialog(
      context,
      [config = std::move(config)](MgDialogRoute& route) mutable -> QWidget* {
        return new MgSettingsDialog(std::move(config), route);
      },
      QfPalette::of(context).modalBarrierColor(), /*barrierDismissible=*/true, oneAtATime);
}

QSize MgSettingsDialog::sizeFor(QSize preferred, QSize window) {
  const int inset = 2 * MgDialogRoute::kInset;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  // With insets adding up to 48, a preferred 880 x 600 in a 1000 x 500 window gives 880 x 452.
  return QSize(std::clamp(preferred.width(), 0, std::max(0, window.width() - inset)),
               std::clamp(preferred.height(), 0, std::max(0, window.height() - inset)));
}

void MgSettingsDialog::requestClose() {
  if (route_) route_->requestClose(OverlayCloseReason::closeButton);
}

QSize MgSettingsDialog::sizeHint() const {
  return preferred_.expandedTo(QSize(0, 0));
}

int MgSettingsDialog::heightForWidth(int) const {
  // The height does not depend on the width.
  return std::max(0, preferred_.height());
}

void MgSettingsDialog::keyPressEvent(QKeyEvent* event) {
  // Escape asks the same guard as the close button; it never closes past unsaved edits.
  if (event->key() == Qt::Key_Escape &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    if (route_) route_->requestClose(OverlayCloseReason::escape);
    return;
  }
  // Other keys, and Escape with a modifier such as Shift, go on to the parent.
  event->ignore();
}

void MgSettingsDialog::mousePressEvent(QMouseEvent* event) {
  // A press on the frame is not a press on the barrier.
  event->accept();
}

void MgSettingsDialog::paintEvent(QPaintEvent*) {
  mg_dialog::paintSurface(this);
}

void MgSettingsDialog::resizeEvent(QResizeEvent*) {
  // The frame has no layout, so the content is fitted by hand.
  if (content_) content_->setGeometry(rect());
}

}  // namespace vellora::kit
