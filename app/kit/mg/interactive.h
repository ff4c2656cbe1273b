#pragma once

#include <QAccessible>
#include <QFlags>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QTimer;

namespace vellora::kit {

// The interaction states a control draws.
enum class MgState {
  hovered = 0x1,
  pressed = 0x2,
  focused = 0x4,  // has the keyboard focus while the app is in keyboard mode
  selected = 0x8,
  disabled = 0x10,  // no press handler
};
Q_DECLARE_FLAGS(MgStates, MgState)
Q_DECLARE_OPERATORS_FOR_FLAGS(MgStates)

// Whether `widget` behaves as on an Apple platform, where a primary press with Control held is
// a context click. True in Apple builds; elsewhere only inside a widget whose property
// kApplePlatformProperty is true (previews and tests of the Apple behaviour).
inline constexpr const char* kApplePlatformProperty = "vellora_apple_platform";
bool isApplePlatformOf(const QWidget* widget);

// The modifier that Qt reports for the physical Control key (Meta on Apple platforms).
Qt::KeyboardModifier physicalControlModifier();

// A press of a mouse or touchpad (never touch or stylus) with the secondary button down, or,
// on an Apple platform, with the primary button down while Control is held.
bool isContextMenuClick(const QMouseEvent& event, bool applePlatform);

// The one record, for the whole app, of the last pointer press that opened a context menu. Qt
// hands each ancestor its own copy of a press that a child left unhandled, and the kit's menu
// regions watch presses meant for their children, so a press is recognised by its time stamp,
// position and buttons. True, and recorded, when this press has not opened a menu yet.
bool claimContextPress(const QMouseEvent& event);

// The base of every clickable control of the desktop kit. It turns pointer, keyboard and
// accessibility input into three callbacks (press, double press, context menu) and keeps the
// states a control draws from (states(), statesChanged). Subclasses paint from states().
//
// - Disabled means no press handler: the control shows `disabled`, the arrow cursor, ignores
//   clicks, Enter and Space and is announced as not enabled; it still opens its context menu.
// - A click (primary button pressed and released inside) runs the press handler. When a double
//   press handler is set, a single click waits for the double-click interval first, so that a
//   double click runs only the double press handler (at its second press).
// - A context click (see isContextMenuClick), Shift+F10 or the Menu key runs the context-menu
//   handler with a global position: the pointer's, or the control's centre for the keys. A
//   Control-click that opened a menu does not also count as a click. Only the innermost control
//   with a context-menu handler answers a press.
// - Enter (on key-down only) and Space (also on repeats) run the press handler. Keys with
//   Control, Alt or Meta held pass on to the window.
// - The control takes part in Tab traversal when it has a press or context-menu handler; a
//   click does not take the focus unless focus-on-press is set. Child widgets never take focus.
// - The focus ring shows (`focused`) only while the control has the focus and the app is in
//   keyboard mode (MgKeyboardMode).
// UI thread only.
class MgInteractive : public QWidget {
  Q_OBJECT

 public:
  explicit MgInteractive(QWidget* parent = nullptr);
  ~MgInteractive() override;

  // Absent: the control is disabled.
  void setOnPress(std::function<void()> onPress);
  void setOnDoublePress(std::function<void()> onDoublePress);
  void setOnContextMenu(std::function<void(QPoint globalPosition)> onContextMenu);
  void setSelected(bool selected);
  void setFocusOnPress(bool focusOnPress);
  // Absent: the pointing hand while enabled, the arrow while disabled.
  void setCursorShape(std::optional<Qt::CursorShape> shape);
  void setSemanticsLabel(QString label);
  // With a semantics label: assistive technology reads only the label, not the children.
  void setLabelReplacesContent(bool replaces);
  // Announced as a button.
  void setButton(bool button);

  bool hasPress() const { return static_cast<bool>(onPress_); }
  bool hasContextMenu() const { return static_cast<bool>(onContextMenu_); }
  const QString& semanticsLabel() const { return semanticsLabel_; }
  bool labelReplacesContent() const { return labelReplacesContent_; }
  bool isSelected() const { return selected_; }

  MgStates states() const;

  // States added to the reported ones, so that a preview (the gallery) can show a control as
  // hovered, pressed or focused without a pointer or keyboard.
  void setPreviewStates(MgStates states);

  // What accessibility reports; subclasses that are check boxes, radio buttons or toggles
  // override these.
  virtual QAccessible::Role accessibleRole() const;
  virtual QAccessible::State accessibleState() const;
  // Runs the press handler as the accessibility press action does.
  void accessibilityPress();
  // One more accessibility action beside the press (a row's expand or collapse); no action
  // removes it.
  void setCustomAction(QString name, std::function<void()> action);
  const QString& customActionName() const { return customActionName_; }
  void runCustomAction();

 signals:
  void statesChanged(vellora::kit::MgStates states);

 protected:
  // Called when the reported states change; the default repaints.
  virtual void onStatesChanged(MgStates states);

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void refresh();
  void updateCursorAndFocusPolicy();
  void setHovered(bool hovered);
  void setPressed(bool pressed);
  void runPressRule();
  // True when the press opened a context menu (the event is then handled).
  bool runContextPressRule(QMouseEvent* event);
  void cancelPendingTap();

  std::function<void()> onPress_;
  std::function<void()> onDoublePress_;
  std::function<void(QPoint)> onContextMenu_;
  bool selected_ = false;
  bool focusOnPress_ = false;
  std::optional<Qt::CursorShape> cursorShape_;
  QString semanticsLabel_;
  bool labelReplacesContent_ = false;
  bool button_ = false;
  QString customActionName_;
  std::function<void()> customAction_;

  bool hovered_ = false;
  bool pressed_ = false;
  bool hasFocus_ = false;
  bool contextPress_ = false;
  bool tracking_ = false;         // a primary press that may become a click
  QTimer* pendingTap_ = nullptr;  // a click waiting to see whether a second one follows
  MgStates previewStates_;
  MgStates lastStates_;
};

}  // namespace vellora::kit
