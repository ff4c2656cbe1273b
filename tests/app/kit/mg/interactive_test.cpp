/*
 * Pins down how an interactive control turns mouse, keyboard, touch and accessibility input into a
 * press, a double press or a context menu, and when it shows itself as focused, pressed or
 * disabled. Probes count their callbacks inside a window that records the keys reaching it, so a
 * key that was swallowed can be told from one that was passed on. Tests fill the layout first,
 * then show the window and wait for it to become active, since focus depends on that. Keyboard
 * mode is shared by the whole process and outlives a test, so tests that rely on it first bring it
 * to a known value.
 */
#include "app/kit/mg/interactive.h"

#include "app/kit/mg/keyboard_mode.h"
#include "tests/support/async.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace vellora::kit;

namespace {

// A control with a fixed size and counters for its callbacks.
class Probe : public MgInteractive {
 public:
  // A press handler is what makes the control enabled, so a new probe starts enabled. The fixed 80
  // by 30 size gives the tests known coordinates, such as a centre at (40, 15).
  explicit Probe(QWidget* parent = nullptr) : MgInteractive(parent) {
    setFixedSize(80, 30);
    setOnPress([this] { ++presses; });
  }
  int presses = 0;
  int doublePresses = 0;
  std::vector<QPoint> menus;

  // Kept out of the constructor because having a menu handler changes behaviour: it decides
  // whether a right click stops here and whether a disabled control can still take the focus.
  void listenForMenus() {
    setOnContextMenu([this](QPoint at) { menus.push_back(at); });
  }
};

// Records the keys that reach it unhandled.
class Window : public QWidget {
 public:
  std::vector<int> unhandledKeys;

 protected:
  // Qt offers a key event that a child ignores to its parent, so an entry here proves that the
  // control did not accept the key.
  void keyPressEvent(QKeyEvent* event) override { unhandledKeys.push_back(event->key()); }
};

class MgInteractiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<Window>();
    window->resize(300, 200);
    layout = new QVBoxLayout(window.get());
  }

  // Call this once the controls are in the layout. A widget in an inactive window does not get the
  // keyboard focus, so the focus checks would fail without the wait.
  void show() {
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  std::unique_ptr<Window> window;
  QVBoxLayout* layout = nullptr;
};

TEST_F(MgInteractiveTest, FocusRingShowsOnlyAfterTabAndGoesAtTheNextClick) {
  auto* first = new Probe;
  auto* second = new Probe;
  layout->addWidget(first);
  layout->addWidget(second);
  show();
  first->setFocus();
  ASSERT_TRUE(first->hasFocus());

  // This click also switches keyboard mode off, whatever an earlier test left behind, so the
  // focused control starts without a ring.
  QTest::mouseClick(first, Qt::LeftButton);
  EXPECT_EQ(first->presses, 1);
  EXPECT_FALSE(MgKeyboardMode::value());
  EXPECT_FALSE(first->states() & MgState::focused);

  // Tab does two things at once: it turns keyboard mode on and moves the focus, so only the
  // control that receives the focus reports the focused state.
  QTest::keyClick(first, Qt::Key_Tab);
  EXPECT_TRUE(MgKeyboardMode::value());
  EXPECT_TRUE(second->hasFocus());
  EXPECT_TRUE(second->states() & MgState::focused);
  EXPECT_FALSE(first->states() & MgState::focused);

  // A press anywhere, even on no control, leaves keyboard mode; the focus stays.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(290, 190));
  EXPECT_FALSE(MgKeyboardMode::value());
  EXPECT_TRUE(second->hasFocus());
  // The focused state needs both real focus and keyboard mode, which is why it goes here although
  // hasFocus() is still true.
  EXPECT_FALSE(second->states() & MgState::focused);
}

TEST_F(MgInteractiveTest, KeyboardModeNeverConsumesKeys) {
  auto* control = new Probe;
  auto* field = new QLineEdit;
  layout->addWidget(control);
  layout->addWidget(field);
  show();
  field->setFocus();
  // Reset by hand, because the mode may still be on from an earlier test and the last check would
  // then prove nothing. Typing must turn it on while both letters still reach the field.
  MgKeyboardMode::set(false);
  QTest::keyClicks(field, QStringLiteral("ab"));
  EXPECT_EQ(field->text(), QStringLiteral("ab"));
  EXPECT_TRUE(MgKeyboardMode::value());
}

TEST_F(MgInteractiveTest, ClickRunsPressWithoutTakingTheFocusUnlessAsked) {
  auto* control = new Probe;
  auto* field = new QLineEdit;
  layout->addWidget(control);
  layout->addWidget(field);
  show();
  // The line edit holds the focus as a witness: if the control took it on a plain click, the field
  // would lose it.
  field->setFocus();
  QTest::mouseClick(control, Qt::LeftButton);
  EXPECT_EQ(control->presses, 1);
  EXPECT_TRUE(field->hasFocus());

  control->setFocusOnPress(true);
  QTest::mouseClick(control, Qt::LeftButton);
  EXPECT_EQ(control->presses, 2);
  EXPECT_TRUE(control->hasFocus());
}

TEST_F(MgInteractiveTest, ReleaseOutsideCancelsTheClick) {
  auto* control = new Probe;
  layout->addWidget(control);
  show();
  QTest::mousePress(control, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(control->states() & MgState::pressed);
  // The control is 80 wide, so x = 200 lies outside it. The release is still addressed to the
  // control, as it would be in a real drag, where the pressed widget keeps receiving the mouse.
  QTest::mouseMove(control, QPoint(200, 10));
  QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(200, 10));
  EXPECT_FALSE(control->states() & MgState::pressed);
  EXPECT_EQ(control->presses, 0);
}

TEST_F(MgInteractiveTest, DisabledControlIgnoresClicksAndKeysButOpensItsMenu) {
  auto* control = new Probe;
  control->listenForMenus();
  layout->addWidget(control);
  show();
  // Removing the press handler is what disables the control. The menu handler set above is what
  // keeps it focusable, so the keys below really arrive at it.
  control->setOnPress(nullptr);
  control->setFocus();
  EXPECT_TRUE(control->hasFocus());  // still reachable for its context menu

  QTest::mouseClick(control, Qt::LeftButton);
  QTest::keyClick(control, Qt::Key_Return);
  QTest::keyClick(control, Qt::Key_Space);
  EXPECT_EQ(control->presses, 0);
  EXPECT_TRUE(control->states() & MgState::disabled);
  EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor);
  // Enter was not handled: it went on to the window.
  EXPECT_EQ(window->unhandledKeys, (std::vector<int>{Qt::Key_Return, Qt::Key_Space}));

  // The right click takes a separate path from the press, so being disabled does not block it.
  QTest::mouseClick(control, Qt::RightButton);
  EXPECT_EQ(control->menus.size(), 1u);

  // Setting a handler again enables the control at once, with its state and cursor updated and no
  // new event needed.
  control->setOnPress([control] { ++control->presses; });
  EXPECT_FALSE(control->states() & MgState::disabled);
  EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(MgInteractiveTest, EnterAndSpaceRunPressEnterNotOnRepeats) {
  auto* control = new Probe;
  layout->addWidget(control);
  show();
  control->setFocus();
  QTest::keyClick(control, Qt::Key_Return);
  QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(control, Qt::Key_Space);
  EXPECT_EQ(control->presses, 3);

  // The last argument marks the event as an auto-repeat. It is built by hand because keyClick
  // sends a fresh press. Holding Enter must not run the action again and again, while holding
  // Space may.
  QKeyEvent enterRepeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(control, &enterRepeat);
  EXPECT_EQ(control->presses, 3);
  QKeyEvent spaceRepeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QApplication::sendEvent(control, &spaceRepeat);
  EXPECT_EQ(control->presses, 4);

  // With Control held the key belongs to the window's shortcuts.
  QTest::keyClick(control, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(control->presses, 4);
  // Exactly one Return reached the window, the one with Control held. The repeated Return ran no
  // press and is not counted here either, so the control must accept it rather than let it travel
  // on.
  EXPECT_EQ(std::count(window->unhandledKeys.begin(), window->unhandledKeys.end(), Qt::Key_Return),
            1);
}

TEST_F(MgInteractiveTest, KeyboardContextMenuOpensAtTheControlsCentre) {
  auto* control = new Probe;
  layout->addWidget(control);
  show();
  control->setFocus();
  QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(control->menus.empty());  // no context menu handler: nothing happens

  control->listenForMenus();
  // F10 without Shift must not open the menu even now that a handler is set.
  QTest::keyClick(control, Qt::Key_F10);
  EXPECT_TRUE(control->menus.empty());
  QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier);
  QTest::keyClick(control, Qt::Key_Menu);
  // There is no pointer position for a key, so the menu is placed at the middle of the control:
  // half of 80 by 30 is (40, 15), given in global coordinates.
  const QPoint centre = control->mapToGlobal(QPoint(40, 15));
  EXPECT_EQ(control->menus, (std::vector<QPoint>{centre, centre}));
  EXPECT_EQ(control->presses, 0);
}

TEST_F(MgInteractiveTest, RightClickOpensOnlyTheInnermostMenu) {
  auto* outer = new Probe;
  // Wide enough for both children side by side: inner covers x from 10 to 90 and plain from 100 to
  // 180, so neither overlaps the other.
  outer->setFixedSize(200, 100);
  outer->listenForMenus();
  auto* inner = new Probe(outer);
  inner->move(10, 10);
  inner->listenForMenus();
  auto* plain = new Probe(outer);
  plain->move(100, 10);
  layout->addWidget(outer);
  show();

  QTest::mouseClick(inner, Qt::RightButton, {}, QPoint(5, 5));
  // The handler gets a global position. The inner control must also stop the event, or Qt would
  // offer it to the outer one and two menus would open.
  EXPECT_EQ(inner->menus, (std::vector<QPoint>{inner->mapToGlobal(QPoint(5, 5))}));
  EXPECT_TRUE(outer->menus.empty());
  EXPECT_EQ(inner->presses, 0);

  // A control without a menu lets the right click through to the one around it.
  QTest::mouseClick(plain, Qt::RightButton, {}, QPoint(5, 5));
  // The click at (5, 5) in plain is (105, 15) in outer, yet both map to the same global point, so
  // the menu opens under the pointer whichever control handles it.
  EXPECT_EQ(outer->menus, (std::vector<QPoint>{plain->mapToGlobal(QPoint(5, 5))}));
  EXPECT_EQ(plain->presses, 0);
}

TEST_F(MgInteractiveTest, ControlClickIsAContextClickOnlyOnApplePlatforms) {
  auto* control = new Probe;
  control->listenForMenus();
  layout->addWidget(control);
  show();

  // Without the platform property, Control changes nothing about a left click: it presses and
  // opens no menu.
  QTest::mouseClick(control, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(control->presses, 1);
  EXPECT_TRUE(control->menus.empty());

  // The property is set on the window and not on the control, and it takes effect on a control
  // that is already shown.
  window->setProperty(kApplePlatformProperty, true);
  QTest::mouseClick(control, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(control->menus.size(), 1u);
  EXPECT_EQ(control->presses, 1);  // the click that opened the menu does not also press
  // A plain click afterwards must press again, so suppressing the press lasts for one click only.
  QTest::mouseClick(control, Qt::LeftButton);
  EXPECT_EQ(control->presses, 2);
}

TEST(MgContextClickTest, TouchPressesNeverCount) {
  const QPointF at(5, 5);
  const QMouseEvent right(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
  // The second argument says whether the platform is Apple's. The right button counts even when it
  // is false; a left click needs both the flag and Control.
  EXPECT_TRUE(isContextMenuClick(right, false));
  const QMouseEvent left(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
  EXPECT_FALSE(isContextMenuClick(left, true));
  const QMouseEvent controlLeft(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                                Qt::ControlModifier);
  EXPECT_TRUE(isContextMenuClick(controlLeft, true));
  EXPECT_FALSE(isContextMenuClick(controlLeft, false));
  // Touch can show itself in two ways. Here the event's source says Qt synthesized it from touch;
  // below, the pointing device itself is a touch screen. Either must rule out a context click,
  // even with the right button.
  const QMouseEvent fromTouch(QEvent::MouseButtonPress, at, at, at, Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier, Qt::MouseEventSynthesizedByQt);
  EXPECT_FALSE(isContextMenuClick(fromTouch, true));
  QPointingDevice touchScreen(QStringLiteral("touch"), 42, QInputDevice::DeviceType::TouchScreen,
                              QPointingDevice::PointerType::Finger,
                              QInputDevice::Capability::Position, 1, 0);
  const QMouseEvent touch(QEvent::MouseButtonPress, at, at, at, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier, &touchScreen);
  EXPECT_FALSE(isContextMenuClick(touch, true));
}

TEST_F(MgInteractiveTest, DoubleClickRunsOnlyTheDoublePress) {
  auto* control = new Probe;
  control->setOnDoublePress([control] { ++control->doublePresses; });
  layout->addWidget(control);
  show();
  QTest::mouseDClick(control, Qt::LeftButton);
  EXPECT_EQ(control->doublePresses, 1);
  // A single press is held back until the double-click interval is over, so the test waits past
  // it. Checking at once would miss a press that fires late.
  vellora::testing::spin(QApplication::doubleClickInterval() + 100);
  EXPECT_EQ(control->presses, 0);

  // A single click waits for a possible second one, then presses.
  QTest::mouseClick(control, Qt::LeftButton);
  EXPECT_EQ(control->presses, 0);
  // Polls with a second to spare beyond the interval, so a slow machine does not fail the test.
  EXPECT_TRUE(vellora::testing::spinUntil([&] { return control->presses == 1; },
                                          QApplication::doubleClickInterval() + 1000));
  EXPECT_EQ(control->doublePresses, 1);
}

TEST_F(MgInteractiveTest, AccessibilityAnnouncesRoleLabelAndEnabledState) {
  auto* control = new Probe;
  control->setButton(true);
  control->setSemanticsLabel(QStringLiteral("Add folder"));
  layout->addWidget(control);
  show();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Add folder"));
  EXPECT_FALSE(accessible->state().disabled);
  // Assistive technology presses through the action interface, with no mouse or key event, and
  // must reach the same handler.
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(control->presses, 1);

  control->setOnPress(nullptr);
  // The same interface object is asked again after the handler is gone, so it must read the
  // control's present state and not one stored when it was created.
  EXPECT_TRUE(accessible->state().disabled);
  EXPECT_TRUE(accessible->actionInterface()->actionNames().isEmpty());
}

TEST_F(MgInteractiveTest, LabelReplacesTheContentsSemantics) {
  auto* control = new Probe;
  auto* child = new QLineEdit(control);
  layout->addWidget(control);
  show();
  // A line edit takes focus from Tab and clicks by default. Inside a control it must not, so the
  // control stays a single focus stop.
  EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->childCount(), 1);
  control->setSemanticsLabel(QStringLiteral("Album"));
  // Once the label stands for the whole control, the child has to leave the accessibility tree, or
  // its contents would be announced as well.
  control->setLabelReplacesContent(true);
  EXPECT_EQ(accessible->childCount(), 0);
}

}  // namespace
