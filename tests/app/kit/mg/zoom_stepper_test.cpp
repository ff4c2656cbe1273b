/*
 * Drives a five-step stepper, and the control that puts a minus and a plus button around it, with
 * synthetic keys, clicks and accessibility actions. The callbacks only record the indices they are
 * given and never write them back, so a widget stays at its configured step until setConfig
 * replaces it. Expected values are therefore counted from the configured index and not from the
 * last request. Keys take one more path: what the stepper does not accept travels on to its parent
 * widget, which notes it.
 */
#include "app/kit/mg/zoom_stepper.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/zoom_control.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Qt offers a key event that a child ignores to the parent next, so this widget sees exactly the
// keys the stepper declined.
class KeyParent : public QWidget {
 public:
  QList<int> passed;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The modifier keys themselves, which the test presses around a key, do not count.
    const int key = event->key();
    // QTest sends the modifier as a press of its own, so without this filter a case such as Shift
    // with Up would look unhandled.
    if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
        key != Qt::Key_Meta) {
      passed.append(key);
    }
  }
};

struct StepperCase {
  const char* name;
  int index;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  // Set on the parent; the stepper inherits it because it has no direction of its own.
  Qt::LayoutDirection direction;
  // The index the callback must receive, or nullopt when it must stay silent.
  std::optional<int> called;
  // True when the key must stop at the stepper. This is separate from called, since a key at
  // either end is consumed without a callback.
  bool handled;
};

TEST(MgZoomStepperTest, KeysMoveOneStepAndAreHandledEvenWithoutAChange) {
  const auto ltr = Qt::LeftToRight;
  const std::vector<StepperCase> cases = {
      {"Down at 0", 0, Qt::Key_Down, {}, ltr, std::nullopt, true},
      {"Left at 0", 0, Qt::Key_Left, {}, ltr, std::nullopt, true},
      {"minus at 0", 0, Qt::Key_Minus, {}, ltr, std::nullopt, true},
      {"keypad minus at 0", 0, Qt::Key_Minus, Qt::KeypadModifier, ltr, std::nullopt, true},
      {"Home at 0", 0, Qt::Key_Home, {}, ltr, std::nullopt, true},
      {"Up at the last step", 4, Qt::Key_Up, {}, ltr, std::nullopt, true},
      {"Up", 2, Qt::Key_Up, {}, ltr, 3, true},
      {"plus", 2, Qt::Key_Plus, {}, ltr, 3, true},
      {"equals", 2, Qt::Key_Equal, {}, ltr, 3, true},
      {"keypad plus", 2, Qt::Key_Plus, Qt::KeypadModifier, ltr, 3, true},
      {"Shift does not matter", 2, Qt::Key_Up, Qt::ShiftModifier, ltr, 3, true},
      {"Right", 2, Qt::Key_Right, {}, ltr, 3, true},
      {"Right, right to left", 2, Qt::Key_Right, {}, Qt::RightToLeft, 1, true},
      {"Left, right to left", 2, Qt::Key_Left, {}, Qt::RightToLeft, 3, true},
      {"Home", 2, Qt::Key_Home, {}, ltr, 0, true},
      {"End", 2, Qt::Key_End, {}, ltr, 4, true},
      {"Control+minus reaches the window", 2, Qt::Key_Minus, Qt::ControlModifier, ltr, std::nullopt,
       false},
      {"Meta+equals reaches the window", 2, Qt::Key_Equal, Qt::MetaModifier, ltr, std::nullopt,
       false},
      {"another key", 2, Qt::Key_A, {}, ltr, std::nullopt, false},
  };
  // Each case gets a new parent and vector, so no record leaks from one case into the next.
  for (const StepperCase& c : cases) {
    KeyParent root;
    root.setLayoutDirection(c.direction);
    std::vector<int> calls;
    auto* stepper = new MgZoomStepper(
        {.count = 5, .index = c.index, .onChanged = [&](int i) { calls.push_back(i); }}, &root);
    QTest::keyClick(stepper, c.key, c.modifiers);
    // Comparing whole vectors also catches a second callback for a single key press.
    EXPECT_EQ(calls, c.called ? std::vector<int>{*c.called} : std::vector<int>{}) << c.name;
    EXPECT_EQ(root.passed.isEmpty(), c.handled) << c.name;
  }
}

TEST(MgZoomStepperTest, ClickPicksACellAndAccessibilityOffersOnlyPossibleSteps) {
  QWidget root;
  std::vector<int> calls;
  auto* stepper = new MgZoomStepper({.count = 5,
                                     .index = 0,
                                     .onChanged = [&](int i) { calls.push_back(i); },
                                     .label = QStringLiteral("Zoom")},
                                    &root);
  root.resize(200, 40);
  // Five steps over 80 pixels make cells 16 pixels wide, which the pointer positions below rely
  // on.
  stepper->setGeometry(0, 0, 80, 28);
  root.show();
  EXPECT_EQ(stepper->sizeHint(), QSize(80, 28));
  // x is 56, the middle of cell 3, which covers 48 to 63.
  QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(3 * 16 + 8, 14));
  // Still the current step after the first click, because that click only asked for 3 and the
  // configuration kept index 0.
  QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(8, 14));  // the current step
  EXPECT_EQ(calls, std::vector<int>{3});

  // Queried once and kept: the later checks after setConfig show that the interface reads the
  // stepper's present state.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(stepper);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Slider);
  // The spoken value counts from one, so index 0 of 5 reads 1/5.
  EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("1/5"));
  EXPECT_EQ(node->actionInterface()->actionNames(),
            QStringList{QAccessibleActionInterface::increaseAction()});
  EXPECT_EQ(stepper->sliderIncreasedValue(), QStringLiteral("2/5"));
  EXPECT_EQ(stepper->sliderDecreasedValue(), std::nullopt);
  // Decrease is not on offer at the first step, and invoking it anyway must not call back.
  node->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(calls, std::vector<int>{3});

  stepper->setConfig({.count = 5, .index = 2, .onChanged = [&](int i) { calls.push_back(i); }});
  EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("3/5"));
  EXPECT_EQ(stepper->sliderIncreasedValue(), QStringLiteral("4/5"));
  EXPECT_EQ(stepper->sliderDecreasedValue(), QStringLiteral("2/5"));
  // One below index 2, so 1 is appended to the 3 from the click.
  node->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(calls, (std::vector<int>{3, 1}));

  // The hover box follows the pointer from cell to cell.
  QTest::mouseMove(stepper, QPoint(16 + 8, 14));
  // x is 24, inside cell 1, which covers 16 to 31.
  EXPECT_EQ(stepper->hoveredStep(), 1);
  QTest::mouseMove(stepper, QPoint(4 * 16 + 8, 14));
  EXPECT_EQ(stepper->hoveredStep(), 4);
}

TEST(MgZoomControlTest, ButtonsFollowTheClampedIndex) {
  struct Case {
    int index;
    bool minus;
    bool plus;
    int stepperIndex;
  };
  // The last two cases lie outside 0 to 4: 9 is clamped to 4 and -3 to 0.
  for (const Case& c : {Case{0, false, true, 0}, Case{2, true, true, 2}, Case{4, true, false, 4},
                        Case{9, true, false, 4}, Case{-3, false, true, 0}}) {
    std::vector<int> calls;
    MgZoomControl control({.count = 5,
                           .index = c.index,
                           .onChanged = [&](int i) { calls.push_back(i); },
                           .stepperLabel = QStringLiteral("Zoom"),
                           .minusTooltip = QStringLiteral("Zoom Out"),
                           .minusShortcut = PlatformShortcut(Qt::Key_Minus),
                           .plusTooltip = QStringLiteral("Zoom In"),
                           .plusShortcut = PlatformShortcut(Qt::Key_Equal)});
    // A button that cannot move the index has no press handler at all.
    EXPECT_EQ(control.minusButton()->hasPress(), c.minus) << c.index;
    EXPECT_EQ(control.plusButton()->hasPress(), c.plus) << c.index;
    EXPECT_EQ(control.stepper()->config().index, c.stepperIndex) << c.index;
    EXPECT_EQ(control.minusButton()->tooltip(), QStringLiteral("Zoom Out"));
    // Both buttons are pressed in every case, so one without a handler must tolerate it.
    control.minusButton()->accessibilityPress();
    control.plusButton()->accessibilityPress();
    std::vector<int> expected;
    // At index 2 the calls are 1 and then 3, not 1 and then 2, because the first request is not
    // applied before the second press.
    if (c.minus) expected.push_back(c.stepperIndex - 1);
    if (c.plus) expected.push_back(c.stepperIndex + 1);
    EXPECT_EQ(calls, expected) << c.index;
  }
}

}  // namespace
