/*
 * Checks how a media slider turns pointer, key and accessibility input into positions in
 * microseconds, and which callbacks it makes for a tap, a drag or a key. The fixture sends events
 * to the slider and logs its callbacks as text, while a parent widget records the keys the slider
 * lets through. The callbacks never write the position back, so each input is worked out from the
 * configured position until a test sets a new configuration.
 */
#include "app/kit/mg/media_slider.h"
#include "app/kit/mg/keyboard_mode.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace vellora::kit;
using namespace std::chrono_literals;
using Duration = MgMediaSlider::Duration;

namespace {

// Remembers the keys its children left unhandled.
class KeyParent : public QWidget {
 public:
  QList<int> passed;

 protected:
  // Recording unhandled keys shows that the slider ignored them, which leaves them free for
  // shortcuts further up.
  void keyPressEvent(QKeyEvent* event) override {
    // The modifier keys themselves, which the test presses around a key, do not count.
    const int key = event->key();
    if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
        key != Qt::Key_Meta) {
      passed.append(key);
    }
  }
};

// The callbacks a slider made, in order, as "changed 25000000".
struct Calls {
  QStringList list;
  std::function<void(Duration)> record(const char* name) {
    // The lambda keeps the name pointer and not a copy of the text, so pass string literals.
    return [this, name](Duration d) {
      list << QString::fromLatin1(name) + QLatin1Char(' ') + QString::number(d.count());
    };
  }
};

// A slider 212 wide, so the usable width is 200: x = 6 + 200 f.
struct SliderFixture {
  KeyParent root;
  Calls calls;
  MgMediaSlider* slider;

  SliderFixture(Duration duration, Duration position, Qt::LayoutDirection direction) {
    // Set before the slider exists, so the slider inherits the direction as a child of root.
    root.setLayoutDirection(direction);
    slider = new MgMediaSlider(config(duration, position), &root);
    // With 212 across, an inset of 6 on each side leaves 200 for the track. A case at x = 56 is
    // thus (56 - 6) / 200 = 0.25 of the duration.
    slider->setGeometry(0, 0, 212, MgMediaSlider::kHeight);
    root.resize(212, 40);
    root.show();
    QApplication::processEvents();
  }

  // Public to the tests as well, so that one can reconfigure a live slider and keep logging to the
  // same list.
  MgMediaSlider::Config config(Duration duration, Duration position) {
    return {.position = position,
            .duration = duration,
            .onChanged = calls.record("changed"),
            .onChangeStart = calls.record("start"),
            .onChange = calls.record("change"),
            .onChangeEnd = calls.record("end"),
            .step = 5s,
            .label = QStringLiteral("Position"),
            .valueFormatter = [](Duration d) {
              return QString::number(std::chrono::duration_cast<std::chrono::seconds>(d).count()) +
                     QStringLiteral(" s");
            }};
  }

  void mouse(QEvent::Type type, double x, Qt::MouseButtons buttons) {
    const QPointF at(x, 14);
    // Sent straight to the slider, so events also arrive when it is hidden. The buttons argument
    // is what remains held after the event, which is why a release passes none.
    QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(slider, &event);
  }
  void press(double x) { mouse(QEvent::MouseButtonPress, x, Qt::LeftButton); }
  void move(double x) { mouse(QEvent::MouseMove, x, Qt::LeftButton); }
  void release(double x) { mouse(QEvent::MouseButtonRelease, x, Qt::NoButton); }
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(slider, key, modifiers);
  }
};

struct SliderCase {
  const char* name;
  Duration duration;
  Duration position;
  Qt::LayoutDirection direction;
  std::function<void(SliderFixture&)> act;
  QStringList calls;
  // Defaults to empty, so a case that leaves it out also asserts that no key was passed on.
  QList<int> passedOn = {};
};

TEST(MgMediaSliderTest, PointerAndKeysReportClampedPositions) {
  const auto ltr = Qt::LeftToRight;
  const auto rtl = Qt::RightToLeft;
  const std::vector<SliderCase> cases = {
      {"zero duration: tap, drag and keys do nothing",
       0us,
       0us,
       ltr,
       [](SliderFixture& f) {
         f.press(106);
         f.move(150);
         f.release(150);
         f.key(Qt::Key_Right);
         f.key(Qt::Key_End);
       },
       {},
       {Qt::Key_Right, Qt::Key_End}},
      {"tap a quarter in",
       100s,
       0us,
       ltr,
       [](SliderFixture& f) {
         // A tap makes one "changed" call: a quarter of 100 s is 25 s, or 25000000 microseconds.
         f.press(56);
         f.release(56);
       },
       {"changed 25000000"}},
      {"tap right to left counts from the right",
       100s,
       0us,
       rtl,
       [](SliderFixture& f) {
         // In a right-to-left layout the start is at the right edge, so the same x gives 1 - 0.25
         // = 0.75.
         f.press(56);
         f.release(56);
       },
       {"changed 75000000"}},
      {"tap in the inset clamps to the start",
       100s,
       50s,
       ltr,
       [](SliderFixture& f) {
         // (2 - 6) / 200 is negative and must be clamped, or the slider would report a time before
         // the start.
         f.press(2);
         f.release(2);
       },
       {"changed 0"}},
      {"rounded to the microsecond",
       3us,
       0us,
       ltr,
       [](SliderFixture& f) {
         // A quarter of 3 microseconds is 0.75, which rounds to 1; cutting off the fraction would
         // give 0.
         f.press(56);
         f.release(56);
       },
       {"changed 1"}},
      {"beyond the end: Right seeks to the duration",
       100s,
       150s,
       ltr,
       [](SliderFixture& f) { f.key(Qt::Key_Right); },
       {"changed 100000000"}},
      {"beyond the end: Left steps back from the end",
       100s,
       150s,
       ltr,
       [](SliderFixture& f) { f.key(Qt::Key_Left); },
       {"changed 95000000"}},
      {"Left near the start stops at 0",
       100s,
       2s,
       ltr,
       [](SliderFixture& f) { f.key(Qt::Key_Left); },
       {"changed 0"}},
      {"arrows swap right to left",
       100s,
       50s,
       rtl,
       [](SliderFixture& f) {
         // Right moves towards the end on screen, which is backwards in this layout: 50 - 5 = 45
         // s. Left then starts from 50 s again, giving 55 s.
         f.key(Qt::Key_Right);
         f.key(Qt::Key_Left);
       },
       {"changed 45000000", "changed 55000000"}},
      {"Home and End",
       100s,
       50s,
       ltr,
       [](SliderFixture& f) {
         f.key(Qt::Key_Home);
         f.key(Qt::Key_End);
       },
       {"changed 0", "changed 100000000"}},
      {"keys with Control or Alt pass on; Shift does not matter",
       100s,
       50s,
       ltr,
       [](SliderFixture& f) {
         // Control and Alt combinations are left to the parent, as is Space, which the slider has
         // no use for. Only the Shift press moves: 50 + 5 = 55 s.
         f.key(Qt::Key_Right, Qt::ControlModifier);
         f.key(Qt::Key_Left, Qt::AltModifier);
         f.key(Qt::Key_Right, Qt::ShiftModifier);
         f.key(Qt::Key_Space);
       },
       {"changed 55000000"},
       {Qt::Key_Right, Qt::Key_Left, Qt::Key_Space}},
      {"a drag reports start, updates and end, never changed",
       100s,
       0us,
       ltr,
       [](SliderFixture& f) {
         // Since a tap reports no start, the start call has to wait for the first move. It still
         // carries the pressed position, 25 s, and the move follows as a change to 50 s.
         f.press(56);
         f.move(106);
         f.move(156);
         f.release(156);
       },
       {"start 25000000", "change 50000000", "change 75000000", "end 75000000"}},
      {"a move without a press, and a release without a drag, call nothing",
       100s,
       0us,
       ltr,
       [](SliderFixture& f) {
         f.move(106);
         f.move(156);
         f.release(156);
       },
       {}},
      {"hiding the slider mid-drag ends the drag",
       100s,
       0us,
       ltr,
       [](SliderFixture& f) {
         f.press(56);
         f.move(106);
         // A hidden slider may never see the release, so hiding must close the drag at its last
         // position. The release sent afterwards must not add a second end.
         f.slider->hide();
         f.release(106);
       },
       {"start 25000000", "change 50000000", "end 50000000"}},
  };
  for (const SliderCase& c : cases) {
    // A new fixture for each case keeps calls, keys and drag state from leaking into the next one.
    SliderFixture f(c.duration, c.position, c.direction);
    c.act(f);
    EXPECT_EQ(f.calls.list, c.calls) << c.name;
    EXPECT_EQ(f.root.passed, c.passedOn) << c.name;
  }
}

TEST(MgMediaSliderTest, DrawsTheDragPositionWhileKeysKeepToTheClampedPosition) {
  SliderFixture f(100s, 150s, Qt::LeftToRight);
  // 150 s of 100 s would draw the thumb at 1.5, outside the track, so the fraction stops at 1.
  EXPECT_DOUBLE_EQ(f.slider->drawnFraction(), 1.0);
  f.press(56);
  f.move(106);
  EXPECT_EQ(f.slider->dragPosition(), Duration(50s));
  EXPECT_DOUBLE_EQ(f.slider->drawnFraction(), 0.5);
  EXPECT_DOUBLE_EQ(f.slider->targetThumbDiameter(), 12.0);
  f.calls.list.clear();
  // The key steps from the clamped configured position, 100 - 5 = 95 s. Stepping from the drag
  // position would have given 45 s.
  f.key(Qt::Key_Left);
  EXPECT_EQ(f.calls.list, QStringList{"changed 95000000"});
  f.release(106);
  EXPECT_EQ(f.slider->dragPosition(), std::nullopt);
  // With the drag over, drawing falls back to the configured position, which nobody has updated.
  EXPECT_DOUBLE_EQ(f.slider->drawnFraction(), 1.0);
}

TEST(MgMediaSliderTest, DisabledWithoutDurationAndAnnouncedAsSlider) {
  SliderFixture f(0us, 0us, Qt::LeftToRight);
  EXPECT_EQ(f.slider->focusPolicy(), Qt::NoFocus);
  // With a duration of 0 there is nothing to divide by, so the fraction must be a plain 0.
  EXPECT_DOUBLE_EQ(f.slider->drawnFraction(), 0.0);
  EXPECT_DOUBLE_EQ(f.slider->targetThumbDiameter(), 8.0);
  EXPECT_EQ(f.slider->cursor().shape(), Qt::ArrowCursor);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(f.slider);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Slider);
  EXPECT_TRUE(node->state().disabled);
  EXPECT_TRUE(node->actionInterface()->actionNames().isEmpty());

  // The accessibility node fetched above is kept and read again, so it must follow the new
  // configuration.
  f.slider->setConfig(f.config(100s, 98s));
  EXPECT_EQ(f.slider->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(f.slider->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(node->state().disabled);
  EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("98 s"));
  // The announced next values are clamped as the keys are: 98 + 5 stops at 100 s, and 98 - 5 is 93
  // s.
  EXPECT_EQ(f.slider->sliderIncreasedValue(), QStringLiteral("100 s"));
  EXPECT_EQ(f.slider->sliderDecreasedValue(), QStringLiteral("93 s"));
  node->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  node->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(f.calls.list, (QStringList{"changed 100000000", "changed 93000000"}));

  // Focus grows the thumb; the ring shows only in keyboard mode.
  f.root.activateWindow();
  f.slider->setFocus();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(f.slider->targetThumbDiameter(), 12.0);
  // Focus alone does not draw the ring. The mode is switched by hand here, and it ends up off so
  // that later tests do not inherit it.
  MgKeyboardMode::set(true);
  EXPECT_TRUE(f.slider->showsFocusRing());
  MgKeyboardMode::set(false);
  EXPECT_FALSE(f.slider->showsFocusRing());
}

}  // namespace
