/*
 * Turns mouse, keyboard and accessibility input into press, double press and context menu
 * callbacks, and tracks the states that subclasses paint. Input handlers change a few flags and
 * call refresh(), which derives the state set and notifies only when it differs from the last one.
 * A left press starts tracking and the release inside the control completes the click, at once or,
 * with a double press handler, after the double-click interval. Callbacks may replace themselves
 * or delete the control, so they are copied before the call, and a QPointer guards any code that
 * goes on afterwards.
 */
#include "app/kit/mg/interactive.h"

#include "app/kit/mg/keyboard_mode.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QChildEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace vellora::kit {

namespace {

// On macOS Qt reports the physical Control key as Meta.
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
constexpr bool kAppleBuild = true;
constexpr Qt::KeyboardModifier kControlKey = Qt::MetaModifier;
#else
constexpr bool kAppleBuild = false;
constexpr Qt::KeyboardModifier kControlKey = Qt::ControlModifier;
#endif

// The last pointer press that opened a context menu anywhere in the app (claimContextPress).
struct PressIdentity {
  quint64 timestamp = 0;
  QPointF globalPosition;
  Qt::MouseButtons buttons;
  friend bool operator==(const PressIdentity&, const PressIdentity&) = default;
};
std::optional<PressIdentity> lastContextPress;

class MgAccessibleInteractive final : public QAccessibleWidget {
 public:
  explicit MgAccessibleInteractive(MgInteractive* control)
      : QAccessibleWidget(control, control->accessibleRole()) {}

  // Asked of the control each time, since setButton can change the role after this object was
  // made.
  QAccessible::Role role() const override { return control()->accessibleRole(); }

  // Starts from the widget's general state, such as focus and visibility, and replaces only the
  // fields that the control decides for itself.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const QAccessible::State own = control()->accessibleState();
    state.disabled = own.disabled;
    state.selectable = own.selectable;
    state.selected = own.selected;
    state.checkable = own.checkable;
    state.checked = own.checked;
    state.expandable = own.expandable;
    state.expanded = own.expanded;
    state.collapsed = own.collapsed;
    return state;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && !control()->semanticsLabel().isEmpty()) {
      return control()->semanticsLabel();
    }
    return QAccessibleWidget::text(t);
  }

  // Must agree with child(): when the label stands in for the content, both report no children, so
  // the inner texts are not read a second time. An empty label hides nothing.
  int childCount() const override { return hidesChildren() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return hidesChildren() ? nullptr : QAccessibleWidget::child(index);
  }

  // The press action is offered only while a press handler is set, so a disabled control does not
  // advertise it.
  QStringList actionNames() const override {
    QStringList names;
    if (control()->hasPress()) names << pressAction();
    if (!control()->customActionName().isEmpty()) names << control()->customActionName();
    return names;
  }
  void doAction(const QString& name) override {
    // The press name is compared first, so a custom action with the same name would not be
    // reached.
    if (name == pressAction()) {
      control()->accessibilityPress();
    } else if (!name.isEmpty() && name == control()->customActionName()) {
      control()->runCustomAction();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  MgInteractive* control() const { return static_cast<MgInteractive*>(widget()); }
  bool hidesChildren() const {
    return control()->labelReplacesContent() && !control()->semanticsLabel().isEmpty();
  }
};

// Qt first asks with the object's own class name and then with each base class name until a
// factory answers. Only the first of these is accepted; later rounds are declined.
QAccessibleInterface* interactiveFactory(const QString& className, QObject* object) {
  auto* control = qobject_cast<MgInteractive*>(object);
  if (!control || className != QLatin1String(object->metaObject()->className())) return nullptr;
  return new MgAccessibleInteractive(control);
}

// Covers the whole subtree, because findChildren searches recursively by default.
void keepFromFocus(QWidget* widget) {
  widget->setFocusPolicy(Qt::NoFocus);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

// Always true in an Apple build. Elsewhere the nearest valid property decides, beginning with the
// widget itself, so a false on a child wins over a true on its window.
bool isApplePlatformOf(const QWidget* widget) {
  if (kAppleBuild) return true;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant value = w->property(kApplePlatformProperty);
    if (value.isValid()) return value.toBool();
  }
  return false;
}

Qt::KeyboardModifier physicalControlModifier() {
  return kControlKey;
}

bool isContextMenuClick(const QMouseEvent& event, bool applePlatform) {
  const QInputDevice* device = event.device();
  // An event without a device is treated as coming from a mouse.
  const QInputDevice::DeviceType type = device ? device->type() : QInputDevice::DeviceType::Mouse;
  if (type != QInputDevice::DeviceType::Mouse && type != QInputDevice::DeviceType::TouchPad) {
    return false;
  }
  // Presses that Qt made up from touch carry a mouse device but say where they came from.
  if (event.source() == Qt::MouseEventSynthesizedBySystem ||
      event.source() == Qt::MouseEventSynthesizedByQt) {
    return false;
  }
  // Looks at the buttons held, not the one that changed, so a left press while the right button is
  // down counts too.
  if (event.buttons() & Qt::RightButton) return true;
  return applePlatform && (event.buttons() & Qt::LeftButton) && (event.modifiers() & kControlKey);
}

// Grants a press to the first caller only. If the same press reaches another control, its
// timestamp, global position and buttons all match the stored ones and the claim is refused, so
// one press does not open two menus.
bool claimContextPress(const QMouseEvent& event) {
  const PressIdentity press{event.timestamp(), event.globalPosition(), event.buttons()};
  if (lastContextPress == press) return false;
  lastContextPress = press;
  return true;
}

MgInteractive::MgInteractive(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(interactiveFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  MgKeyboardMode::installHooks();
  // Switching keyboard mode shows or hides the focus ring without any focus event, so the states
  // are derived again here.
  connect(&MgKeyboardMode::instance(), &MgKeyboardMode::changed, this, [this] { refresh(); });
  updateCursorAndFocusPolicy();
  // Sets the starting point, so that the first refresh() reports only a real change.
  lastStates_ = states();
}

MgInteractive::~MgInteractive() = default;

void MgInteractive::setOnPress(std::function<void()> onPress) {
  const bool wasEnabled = hasPress();
  onPress_ = std::move(onPress);
  if (!hasPress()) {
    // Losing the handler during a press cancels that press. The flags are written directly so that
    // the refresh() at the end reports everything as one change.
    tracking_ = false;
    pressed_ = false;
  }
  if (wasEnabled != hasPress()) {
    updateCursorAndFocusPolicy();
    QAccessible::State changed;
    // Marks which field changed, not its new value; clients read the value from state().
    changed.disabled = true;
    QAccessibleStateChangeEvent accessibleEvent(this, changed);
    QAccessible::updateAccessibility(&accessibleEvent);
  }
  refresh();
}

void MgInteractive::setOnDoublePress(std::function<void()> onDoublePress) {
  onDoublePress_ = std::move(onDoublePress);
  // Without a double press there is nothing to wait for, and the waiting timer is stopped.
  if (!onDoublePress_) cancelPendingTap();
}

void MgInteractive::setOnContextMenu(std::function<void(QPoint)> onContextMenu) {
  onContextMenu_ = std::move(onContextMenu);
  // A control with only a context menu still has to be reachable with Tab, so that its menu can be
  // opened from the keyboard.
  updateCursorAndFocusPolicy();
}

void MgInteractive::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  refresh();
}

void MgInteractive::setFocusOnPress(bool focusOnPress) {
  focusOnPress_ = focusOnPress;
}

void MgInteractive::setCursorShape(std::optional<Qt::CursorShape> shape) {
  cursorShape_ = shape;
  updateCursorAndFocusPolicy();
}

void MgInteractive::setSemanticsLabel(QString label) {
  semanticsLabel_ = std::move(label);
  setAccessibleName(semanticsLabel_);
}

void MgInteractive::setLabelReplacesContent(bool replaces) {
  labelReplacesContent_ = replaces;
}

void MgInteractive::setButton(bool button) {
  button_ = button;
}

// Derives the set from the flags on every call. Disabled means that no press handler is set, and
// preview states are added on top: they can switch a state on but not off.
MgStates MgInteractive::states() const {
  MgStates states;
  if (hovered_) states |= MgState::hovered;
  if (pressed_) states |= MgState::pressed;
  // Focus counts only in keyboard mode, so a control focused by mouse shows no ring.
  if (hasFocus_ && hasFocus() && MgKeyboardMode::value()) states |= MgState::focused;
  if (selected_) states |= MgState::selected;
  if (!hasPress()) states |= MgState::disabled;
  return states | previewStates_;
}

void MgInteractive::setPreviewStates(MgStates states) {
  previewStates_ = states;
  refresh();
}

QAccessible::Role MgInteractive::accessibleRole() const {
  return button_ ? QAccessible::Button : QAccessible::Client;
}

QAccessible::State MgInteractive::accessibleState() const {
  QAccessible::State state;
  state.disabled = !hasPress();
  state.selected = selected_;
  state.selectable = selected_;
  return state;
}

// Runs the press handler directly, without the focus-on-press step and the double-click wait of a
// mouse click.
void MgInteractive::accessibilityPress() {
  if (!onPress_) return;
  const auto onPress = onPress_;
  onPress();
}

void MgInteractive::setCustomAction(QString name, std::function<void()> action) {
  // A null action also clears the name, which removes the entry from the accessible actions. It is
  // tested here, before the next line moves it away.
  customActionName_ = action ? std::move(name) : QString();
  customAction_ = std::move(action);
}

void MgInteractive::runCustomAction() {
  if (!customAction_) return;
  const auto action = customAction_;
  action();
}

void MgInteractive::onStatesChanged(MgStates) {
  update();
}

// Every flag change ends here. Subclasses are told before outside listeners.
void MgInteractive::refresh() {
  const MgStates now = states();
  if (now == lastStates_) return;
  // Stored before the notifications, so that a refresh() made from inside one compares with the
  // new states and does not report them again.
  lastStates_ = now;
  onStatesChanged(now);
  emit statesChanged(now);
}

void MgInteractive::updateCursorAndFocusPolicy() {
  // An explicit shape wins; otherwise the hand shows that a press will do something.
  setCursor(cursorShape_.value_or(hasPress() ? Qt::PointingHandCursor : Qt::ArrowCursor));
  // Tab reaches the control, a click does not move the focus (see focus-on-press).
  setFocusPolicy(hasPress() || hasContextMenu() ? Qt::TabFocus : Qt::NoFocus);
}

void MgInteractive::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  refresh();
}

void MgInteractive::setPressed(bool pressed) {
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  refresh();
}

void MgInteractive::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QWidget::enterEvent(event);
}

void MgInteractive::leaveEvent(QEvent* event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

// Opens the menu if this press asks for one and nobody has claimed it, and tells whether it did.
// The swallow flag is reset first so that nothing is left over from an earlier press.
bool MgInteractive::runContextPressRule(QMouseEvent* event) {
  contextPress_ = false;
  if (!onContextMenu_) return false;
  if (!isContextMenuClick(*event, isApplePlatformOf(this))) return false;
  if (!claimContextPress(*event)) return false;
  // A Control-click would also end as a click; the flag swallows that click.
  if (!(event->buttons() & Qt::RightButton)) contextPress_ = true;
  const auto onContextMenu = onContextMenu_;
  onContextMenu(event->globalPosition().toPoint());
  return true;
}

void MgInteractive::mousePressEvent(QMouseEvent* event) {
  QPointer<MgInteractive> self(this);
  const bool openedMenu = runContextPressRule(event);
  // The menu callback may have deleted this control.
  if (!self) return;
  if (event->button() == Qt::LeftButton) {
    // A new press settles a click that was still waiting for a second one.
    if (pendingTap_ && pendingTap_->isActive()) {
      cancelPendingTap();
      // Runs the waiting click now, so that its action comes before that of the new press and is
      // not lost when the timer restarts.
      runPressRule();
      if (!self) return;
    }
    // A control with only a double press handler still tracks the click, but it does not look
    // pressed.
    tracking_ = hasPress() || static_cast<bool>(onDoublePress_);
    setPressed(hasPress());
    event->accept();
    return;
  }
  // Other buttons pass on to an enclosing control unless they opened this one's menu.
  if (openedMenu) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Qt sends this in place of the second press. Without a double press handler it is an ordinary
// press, so two quick clicks run the press handler twice.
void MgInteractive::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !onDoublePress_) {
    mousePressEvent(event);
    return;
  }
  // The second press of a double click: the first click stops waiting and the double press
  // runs now.
  QPointer<MgInteractive> self(this);
  runContextPressRule(event);
  if (!self) return;
  cancelPendingTap();
  // The release that follows is then ignored and does not start a new waiting click.
  tracking_ = false;
  event->accept();
  if (contextPress_) {
    contextPress_ = false;
    return;
  }
  const auto onDoublePress = onDoublePress_;
  onDoublePress();
}

void MgInteractive::mouseMoveEvent(QMouseEvent* event) {
  if (tracking_ && !rect().contains(event->position().toPoint())) {
    // Dragged off the control: the click is cancelled.
    tracking_ = false;
    // Tracking has ended, so moving back over the control does not bring the press back.
    setPressed(false);
  }
  event->accept();
}

void MgInteractive::mouseReleaseEvent(QMouseEvent* event) {
  // Also covers the release after a drag off the control and the one that ends a double click.
  if (event->button() != Qt::LeftButton || !tracking_) {
    event->ignore();
    return;
  }
  event->accept();
  tracking_ = false;
  setPressed(false);
  if (!rect().contains(event->position().toPoint())) return;
  if (contextPress_) {
    contextPress_ = false;
    return;
  }
  if (onDoublePress_) {
    if (!pendingTap_) {
      pendingTap_ = new QTimer(this);
      pendingTap_->setSingleShot(true);
      connect(pendingTap_, &QTimer::timeout, this, [this] { runPressRule(); });
    }
    // The click is held back until no second press can follow: with an interval of 400 ms the
    // handler runs 400 ms after the release.
    pendingTap_->start(QApplication::doubleClickInterval());
    return;
  }
  runPressRule();
}

void MgInteractive::cancelPendingTap() {
  if (pendingTap_) pendingTap_->stop();
}

void MgInteractive::runPressRule() {
  if (!onPress_) return;
  // Focus moves before the handler runs, so a handler that places the focus elsewhere has the last
  // word.
  if (focusOnPress_) setFocus(Qt::MouseFocusReason);
  const auto onPress = onPress_;
  onPress();
}

void MgInteractive::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is dropped so that Enter on the numeric keypad counts as a key without
  // modifiers.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    // Combinations are left to the parent widgets, where shortcuts may be handled.
    event->ignore();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
      // With Shift held or no press handler, the key falls through to QWidget and stays unhandled
      // here.
      if (modifiers != Qt::NoModifier || !onPress_) break;
      event->accept();
      const bool enter = event->key() != Qt::Key_Space;
      // A held Enter runs the handler once; its repeats are consumed so that they do not reach a
      // parent.
      if (enter && event->isAutoRepeat()) return;
      const auto onPress = onPress_;
      onPress();
      return;
    }
    case Qt::Key_F10:
    case Qt::Key_Menu: {
      // The keyboard ways to a context menu are Shift+F10 and the Menu key alone; plain F10 is
      // passed on.
      const Qt::KeyboardModifiers wanted =
          event->key() == Qt::Key_F10 ? Qt::ShiftModifier : Qt::NoModifier;
      if (modifiers != wanted || !onContextMenu_) break;
      event->accept();
      if (event->isAutoRepeat()) return;
      if (!isVisible() || width() <= 0 || height() <= 0) return;
      const auto onContextMenu = onContextMenu_;
      // There is no pointer position, so the menu opens at the centre: (14, 14) in a 28 by 28
      // control, mapped to the screen.
      onContextMenu(mapToGlobal(QPointF(width() / 2.0, height() / 2.0)).toPoint());
      return;
    }
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

void MgInteractive::focusInEvent(QFocusEvent* event) {
  // Set before refresh(), which reads it through states().
  hasFocus_ = true;
  refresh();
  QWidget::focusInEvent(event);
}

void MgInteractive::focusOutEvent(QFocusEvent* event) {
  hasFocus_ = false;
  refresh();
  QWidget::focusOutEvent(event);
}

// Keeps the control a single Tab stop by taking focus from the widgets inside it. The added event
// can arrive while a child is still being constructed, so the policy is applied again on the
// polished event, after the child's constructor may have set its own.
void MgInteractive::childEvent(QChildEvent* event) {
  if ((event->added() || event->polished()) && event->child()->isWidgetType()) {
    keepFromFocus(static_cast<QWidget*>(event->child()));
  }
  QWidget::childEvent(event);
}

}  // namespace vellora::kit
