/*
 * Builds the frame of a modal dialog from a config and places its parts by hand. The constructor
 * registers the frame with its route, then creates the header, the scrolling body and, when there
 * are actions, their row. The route asks sizeHint and heightForWidth for the box it should give,
 * and the resize that follows makes resizeEvent place the parts; heightAt does the measuring for
 * both, so wanted and given heights agree. Key presses that reach the frame either run the default
 * action or go on to the route.
 */
#include "app/kit/mg/dialog.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellora::kit {

namespace mg_dialog {

void paintSurface(QWidget* frame) {
  QPainter painter(frame);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfThemeData* theme = QfThemeScope::themeOf(frame);
  // The fallback of 12 matches the one in MgDialogRoute::paintEvent, so the shadow follows the
  // same corners as the surface.
  const double radius = theme && theme->dialog ? theme->dialog->radius : 12;
  const QfColor fill =
      theme && theme->dialog ? theme->dialog->fill : QfPalette::of(frame).background();
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill.toQColor());
  painter.drawRoundedRect(QRectF(frame->rect()), radius, radius);
}

QLabel* textLabel(const QString& text, const QfTextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  // Titles and messages may hold any characters: with the label's automatic format, text that
  // looks like markup would be rendered instead of shown as typed.
  label->setTextFormat(Qt::PlainText);
  label->setFont(style.toFont());
  if (style.color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color->toQColor());
    label->setPalette(palette);
  }
  return label;
}

int heightAt(const QWidget* widget, int width) {
  // A missing part, such as the action row of a dialog without actions, takes no height. isHidden
  // is false for children of a dialog that is not shown yet, so the first layout can be measured
  // before show(); isVisible would make them all 0.
  if (!widget || widget->isHidden()) return 0;
  // A negative answer means the widget has no height for that width, and the size hint decides
  // instead.
  const int forWidth = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
  return forWidth >= 0 ? forWidth : widget->sizeHint().height();
}

// The walk starts at the widget itself, because focus can sit on an inner part of a field, and
// ends before stop, which is not tested. A null widget gives false.
bool insideTextField(const QWidget* widget, const QWidget* stop) {
  for (const QWidget* w = widget; w && w != stop; w = w->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
      return true;
    }
  }
  return false;
}

bool insideKitControl(const QWidget* widget, const QWidget* stop) {
  for (const QWidget* w = widget; w && w != stop; w = w->parentWidget()) {
    if (qobject_cast<const MgInteractive*>(w)) return true;
  }
  return false;
}

bool isPlainEnter(const QKeyEvent& event) {
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  // Shift is not in the mask, so Shift+Enter counts as plain, and so does the numpad key with its
  // own keypad modifier.
  const bool held = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return enter && !event.isAutoRepeat() && !held;
}

void focusLater(QWidget* frame) {
  // The frame is the timer's context object, so the call is dropped if the frame is deleted first.
  // With no focus widget at all neither test below holds, and the frame takes the focus.
  QTimer::singleShot(0, frame, [frame] {
    QWidget* focused = QApplication::focusWidget();
    if (focused == frame || frame->isAncestorOf(focused)) return;
    frame->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace mg_dialog

int mgDialogPreferredWidth(MgDialogSize size) {
  switch (size) {
    case MgDialogSize::medium:
      return 560;
    case MgDialogSize::large:
      return 880;
    case MgDialogSize::small:
      break;
  }
  // The small size ends here, as would a value outside the enum.
  return 400;
}

// Only the actions are moved out of config; title, message and content are still read in the body.
MgDialog::MgDialog(Config config, MgDialogRoute& route)
    : QWidget(&route), route_(&route), size_(config.size), actions_(std::move(config.actions)) {
  setObjectName(QStringLiteral("MgDialog"));
  setAccessibleName(config.title);
  // The frame holds the focus for Enter and Escape, but Tab never lands on it.
  setFocusPolicy(Qt::ClickFocus);
  // This makes the route the frame's parent, so openMgDialog finds the dialog already registered
  // and does not register it again. The preferred width must also be set before openMgDialog lays
  // the route out.
  route.setDialog(this);
  route.setPreferredWidth(mgDialogPreferredWidth(size_));
  const auto texts = l10n::marrowgateLocalizationsOrEnglish(&route);

  header_ = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(24, 16, 12, 8);
  headerRow->setSpacing(0);
  title_ = mg_dialog::textLabel(config.title, QfTypography::style(&route, 17, std::nullopt, 600),
                                header_);
  headerRow->addWidget(title_, 1);
  if (config.showCloseButton) {
    // The callback holds a guarded pointer, so a click after the route is gone does nothing.
    QPointer<MgDialogRoute> owner = &route;
    closeButton_ = new MgIconButton(
        QfIcons::close, texts->dialogClose(),
        [owner] {
          if (owner) owner->requestClose(OverlayCloseReason::closeButton);
        },
        header_);
    closeButton_->setObjectName(QStringLiteral("MgDialog fechar"));
    // A click still works; Tab passes it by.
    closeButton_->setFocusPolicy(Qt::NoFocus);
    headerRow->addWidget(closeButton_, 0, Qt::AlignTop);
  }

  // Created without a parent; the scroll area takes ownership in setWidget below.
  bodyContent_ = new QWidget;
  auto* bodyColumn = new QVBoxLayout(bodyContent_);
  bodyColumn->setContentsMargins(24, 0, 24, 16);
  bodyColumn->setSpacing(0);
  if (config.message) {
    bodyColumn->addWidget(
        mg_dialog::textLabel(*config.message, QfTypography::body14(&route), bodyContent_));
  }
  // The gap separates message from content, so it is added only when both exist.
  if (config.message && config.content) bodyColumn->addSpacing(12);
  if (config.content) bodyColumn->addWidget(config.content);
  body_ = new QScrollArea(this);
  body_->setWidget(bodyContent_);
  body_->setWidgetResizable(true);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A scroll area accepts focus by default and would be a Tab stop of its own.
  body_->setFocusPolicy(Qt::NoFocus);
  body_->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget, which switches the widget's background filling on. Left on, it
  // would cover the surface that paintEvent draws.
  bodyContent_->setAutoFillBackground(false);

  if (!actions_.empty()) {
    actionsRow_ = new QWidget(this);
    auto* wrap = new MgWrapLayout(8, Qt::AlignTrailing, actionsRow_);
    wrap->setContentsMargins(24, 8, 24, 16);
    for (const MgDialogAction& action : actions_) {
      auto* button = new MgButton(action.label, action.onPress, action.kind, actionsRow_);
      button->setDefaultAction(action.isDefault);
      buttons_.push_back(button);
      wrap->addWidget(button);
    }
  }
  mg_dialog::focusLater(this);
}

MgDialog::~MgDialog() = default;

// The width is that of the widest part. The body counts with its content's hint, since a scroll
// area limits its own hint and would make wide content look narrower.
QSize MgDialog::sizeHint() const {
  int width = header_->sizeHint().width();
  width = std::max(width, bodyContent_->sizeHint().width());
  if (actionsRow_) width = std::max(width, actionsRow_->sizeHint().width());
  return QSize(width, heightForWidth(width));
}

// The height at which nothing needs to scroll. The route may give less: with a header of 50, a
// body of 700 and actions of 60 this answers 810, but a window 600 high allows 600 - 48 = 552.
int MgDialog::heightForWidth(int width) const {
  return mg_dialog::heightAt(header_, width) + mg_dialog::heightAt(bodyContent_, width) +
         mg_dialog::heightAt(actionsRow_, width);
}

void MgDialog::resizeEvent(QResizeEvent*) {
  // Header and actions keep their heights; the body takes the rest and scrolls when short.
  const int w = width();
  const int headerHeight = mg_dialog::heightAt(header_, w);
  const int actionsHeight = mg_dialog::heightAt(actionsRow_, w);
  header_->setGeometry(0, 0, w, headerHeight);
  // In that case the body gets 552 - 50 - 60 = 442 and scrolls. The lower bound of 0 covers a
  // frame shorter than its header and actions together.
  const int bodyHeight = std::max(0, height() - headerHeight - actionsHeight);
  // A scroll bar shown while the dialog was still small narrows the body, which then wraps
  // taller and keeps the bar: the bar is offered only when the body does not fit at full width.
  body_->setVerticalScrollBarPolicy(mg_dialog::heightAt(bodyContent_, w) > bodyHeight
                                        ? Qt::ScrollBarAsNeeded
                                        : Qt::ScrollBarAlwaysOff);
  body_->setGeometry(0, headerHeight, w, bodyHeight);
  if (actionsRow_) actionsRow_->setGeometry(0, headerHeight + bodyHeight, w, actionsHeight);
}

void MgDialog::keyPressEvent(QKeyEvent* event) {
  if (!mg_dialog::isPlainEnter(*event)) {
    // An ignored key goes on to the parent, which is how Escape reaches the route.
    event->ignore();
    return;
  }
  // If several actions are marked as default, the first one counts.
  const auto found = std::find_if(actions_.begin(), actions_.end(),
                                  [](const MgDialogAction& action) { return action.isDefault; });
  if (found == actions_.end() || !found->onPress) {
    event->ignore();
    return;
  }
  // Enter in a field submits the dialog; on a kit control, the control activates itself.
  const QWidget* focused = QApplication::focusWidget();
  // A text field may itself sit inside a kit control, and then both tests hold; the field wins and
  // Enter submits.
  if (!mg_dialog::insideTextField(focused, this) && mg_dialog::insideKitControl(focused, this)) {
    event->ignore();
    return;
  }
  event->accept();
  const auto onPress = found->onPress;  // the handler may close and delete the dialog
  // Nothing may touch the dialog's members after this call.
  onPress();
}

void MgDialog::mousePressEvent(QMouseEvent* event) {
  // A press on the frame is not a press on the barrier.
  event->accept();
}

void MgDialog::paintEvent(QPaintEvent*) {
  mg_dialog::paintSurface(this);
}

}  // namespace vellora::kit
