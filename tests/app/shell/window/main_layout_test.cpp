/*
 * Checks how the main window's width is shared between sidebar, content and inspector, from the
 * plain geometry function up to real widgets that are dragged, resized and given new settings.
 * Values run in a loop: the layout calls a setter, the fake store records the call, changes its
 * copy and hands the result straight back through setValues. The widget tests pump the event loop
 * where results may arrive late, and either switch motion off or wait for a slide to end. The last
 * two tests drive the state object without widgets on a manual clock, so animation values can be
 * worked out exactly.
 */
#include "app/shell/window/main_layout.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/collapsible_pane.h"
#include "app/kit/mg/resize_handle.h"
#include "app/kit/qf/motion.h"
#include "app/shell/window/main_layout_state.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellora::shell;
using vellora::kit::QfMotion;

namespace {

// The window layout as the main layout sees it: stored values, four setters that store and
// hand the new values back, and a count of every call.
struct FakeWindowLayout {
  MainLayoutValues values;
  // Stays null until the layout has been built, so a setter called from inside the constructor
  // would be recorded but not handed back to a half-built object.
  MainLayout* layout = nullptr;
  // Setter names in call order. Tests compare the whole list, which also catches a second write
  // nobody expected.
  std::vector<QString> calls;

  // The lambdas hold this object's address, so it must stay where it is for as long as the layout
  // can call them.
  MainLayoutSetters setters() {
    return {
        [this](double w) { store("sidebarWidth", [&] { values.sidebarWidth = w; }); },
        [this](double w) { store("inspectorWidth", [&] { values.inspectorWidth = w; }); },
        [this](bool v) { store("sidebarVisible", [&] { values.sidebarVisible = v; }); },
        [this](bool v) { store("inspectorVisible", [&] { values.inspectorVisible = v; }); },
    };
  }
  // The value changes before setValues runs, so the layout receives the new value while its own
  // setter call is still on the stack.
  template <typename F>
  void store(const char* what, F change) {
    calls.push_back(QString::fromLatin1(what));
    change();
    if (layout) layout->setValues(values);
  }
};

// Sets the process-wide reduce-motion flag for one scope. The destructor sets it to false rather
// than to its former value, so a test that leaves early through a failed ASSERT still hands the
// next one a known state.
class ReducedMotion {
 public:
  explicit ReducedMotion(bool reduce) { QfMotion::setPlatformReduceMotion(reduce); }
  ~ReducedMotion() { QfMotion::setPlatformReduceMotion(false); }
};

// Three passes instead of one, because handling an event can post further work that a single pass
// may leave waiting.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Members are destroyed in reverse order, so the layout goes before the store its setters point
// into. The field belongs to the sidebar widget; the pointer here is just for looking at it.
struct Window {
  FakeWindowLayout store;
  std::unique_ptr<MainLayout> layout;
  QLineEdit* sidebarField = nullptr;

  Window(MainLayoutValues values, int width) {
    store.values = values;
    auto* sidebar = new QWidget;
    sidebarField = new QLineEdit(sidebar);
    layout =
        std::make_unique<MainLayout>(sidebar, new QWidget, new QWidget, values, store.setters());
    store.layout = layout.get();
    layout->resize(width, 600);
    layout->show();
    settle();
  }
  MainLayoutState& state() { return layout->state(); }
};

TEST(MainLayoutGeometryTest, SidePanesGiveUpWidthForTheContent) {
  // Each row gives the window width, the two wanted widths and how far each pane is open, from 0
  // to 1. In the first row the dividers take 2 and the content keeps 480, which leaves 718 of
  // 1200: the inspector drops from 480 to 280 and the sidebar gets the other 438.
  const struct {
    const char* what;
    double window, sidebar, inspector, s, i;
    double sidebarOut, inspectorOut, content;
  } cases[] = {
      {"both full in 1200: inspector first, then sidebar", 1200, 480, 480, 1, 1, 438, 280, 480},
      {"room for everything", 1600, 300, 320, 1, 1, 300, 320, 1600 - 300 - 320 - 2},
      {"widths clamped to the limits", 1600, 100, 900, 1, 1, 200, 480, 1600 - 200 - 480 - 2},
      // The overflow always counts both dividers, so a lone sidebar leaves the content 1 px more.
      {"inspector closed: sidebar alone", 900, 480, 480, 1, 0, 418, 480, 481},
      {"both at minimum when too narrow", 700, 300, 300, 1, 1, 200, 280, 700 - 200 - 280 - 2},
      {"both closed", 1000, 300, 300, 0, 0, 300, 300, 1000},
  };
  // For the lone sidebar the overflow is 480 + 480 + 2 - 900 = 62, so it shrinks to 418 and the
  // content gets 900 - 418 - 1 = 481. At 700 both panes are already at their minimum, so the
  // content itself falls to 218.
  for (const auto& c : cases) {
    const MainLayoutGeometry g = layoutMainPanes(c.window, c.sidebar, c.inspector, c.s, c.i);
    EXPECT_DOUBLE_EQ(g.sidebarWidth, c.sidebarOut) << c.what;
    EXPECT_DOUBLE_EQ(g.inspectorWidth, c.inspectorOut) << c.what;
    EXPECT_DOUBLE_EQ(g.contentWidth, c.content) << c.what;
  }
  // Handles only at exactly 1, centred on the divider; dividers only while a pane shows.
  const MainLayoutGeometry open = layoutMainPanes(1600, 300, 320, 1, 1);
  // The handle starts 4 px before the middle of the 1 px divider, here at 296.5. The inspector's
  // offset is the same sum counted from the right edge.
  EXPECT_EQ(open.sidebarHandleLeft, 300 + 0.5 - 4);
  EXPECT_EQ(open.inspectorHandleRight, 320 + 0.5 - 4);
  const MainLayoutGeometry moving = layoutMainPanes(1600, 300, 320, 0.5, 0);
  EXPECT_FALSE(moving.sidebarHandleLeft);
  EXPECT_TRUE(moving.sidebarDivider);
  EXPECT_FALSE(moving.inspectorDivider);
  EXPECT_LT(moving.sidebarBox, 300);
}

// The limit between narrow and wide lies above 1000 and at or below 1100. The inspector's stored
// flag stays true throughout, so the pane can come back on widening without a setter call.
TEST(MainLayoutTest, NarrowWindowHidesTheInspectorWithoutTouchingItsSetting) {
  ReducedMotion reduced(true);
  Window w({300, 300, true, true}, 1000);
  EXPECT_FALSE(w.state().isWide());
  EXPECT_EQ(w.state().animationValue(MainLayoutPane::inspector), 0);
  EXPECT_FALSE(w.layout->inspectorPane()->isVisible());
  EXPECT_FALSE(w.layout->inspectorDivider()->isVisible());

  w.layout->resize(1100, 600);
  settle();
  EXPECT_TRUE(w.state().isWide());
  EXPECT_EQ(w.state().animationValue(MainLayoutPane::inspector), 1);
  EXPECT_TRUE(w.layout->inspectorPane()->isVisible());
  EXPECT_TRUE(w.store.calls.empty());
  EXPECT_TRUE(w.store.values.inspectorVisible);
}

TEST(MainLayoutTest, WideningSlidesTheInspectorIn) {
  Window w({300, 300, true, true}, 1000);
  settle();
  // Lets any slide begun while the window was built run out, so the one seen after the resize must
  // come from the resize.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.state().isAnimating(MainLayoutPane::inspector); }));
  EXPECT_EQ(w.state().animationValue(MainLayoutPane::inspector), 0);
  w.layout->resize(1200, 600);
  settle();
  EXPECT_TRUE(w.state().isAnimating(MainLayoutPane::inspector));
  EXPECT_FALSE(w.layout->inspectorHandle()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.state().isAnimating(MainLayoutPane::inspector); }));
  settle();
  EXPECT_EQ(w.state().animationValue(MainLayoutPane::inspector), 1);
  EXPECT_TRUE(w.layout->inspectorHandle()->isVisible());
  EXPECT_TRUE(w.store.calls.empty());
}

TEST(MainLayoutTest, DraggingTheSidebarResizesOrCollapsesIt) {
  ReducedMotion reduced(true);
  // The drag starts at 200, which is also the minimum. 150 still collapses and 160 does not, so
  // the threshold lies between them; 160 is then raised to 200, and 200 + 400 = 600 is cut to 480.
  const struct {
    const char* what;
    double dx;
    bool collapses;
    double stored;  // the stored width afterwards
  } cases[] = {
      {"60 px left hides it", -60, true, 200},
      {"to 150 collapses", -50, true, 200},
      {"to 160 resizes to the minimum", -40, false, 200},
      {"to 320 resizes", 120, false, 320},
      {"past the maximum stops at 480", 400, false, 480},
  };
  for (const auto& c : cases) {
    Window w({200, 300, true, false}, 1400);
    MainLayoutState& state = w.state();
    state.beginDrag(MainLayoutPane::sidebar);
    // In small steps, as a pointer moves.
    const int steps = 10;
    // The distance has to add up unclamped. If the width were pulled back to 200 after each step
    // of -5, it would never get below 195 and the pane could not collapse.
    for (int i = 0; i < steps; ++i) state.dragBy(MainLayoutPane::sidebar, c.dx / steps);
    state.endDrag(MainLayoutPane::sidebar);
    settle();
    EXPECT_EQ(w.store.values.sidebarVisible, !c.collapses) << c.what;
    EXPECT_EQ(w.store.values.sidebarWidth, c.stored) << c.what;
    if (c.collapses) {
      // Collapsing writes the visibility alone. The stored width has to survive, because it is
      // what the pane returns to when it is shown again.
      EXPECT_EQ(w.store.calls, std::vector<QString>{"sidebarVisible"}) << c.what;
      EXPECT_FALSE(w.layout->sidebarPane()->isVisible()) << c.what;
      // Shown again, it comes back at its stored width.
      w.store.setters().setSidebarVisible(true);
      settle();
      EXPECT_EQ(w.layout->sidebarPane()->width(), 200) << c.what;
    } else {
      EXPECT_EQ(w.store.calls, std::vector<QString>{"sidebarWidth"}) << c.what;
      EXPECT_EQ(w.layout->sidebarPane()->width(), c.stored) << c.what;
    }
  }
}

TEST(MainLayoutTest, DraggedWidthStaysUntilTheWindowHandsAnother) {
  ReducedMotion reduced(true);
  Window w({250, 300, true, true}, 1600);
  MainLayoutState& state = w.state();
  // The inspector's divider is on its left: moving left widens it.
  state.beginDrag(MainLayoutPane::inspector);
  state.dragBy(MainLayoutPane::inspector, -40);
  settle();
  EXPECT_EQ(state.pendingWidth(MainLayoutPane::inspector), 340);
  EXPECT_EQ(w.layout->inspectorPane()->width(), 340);
  EXPECT_TRUE(w.store.calls.empty());  // nothing stored until the drag ends
  state.endDrag(MainLayoutPane::inspector);
  EXPECT_EQ(w.store.values.inspectorWidth, 340);
  // By now the setter has stored 340 and the store has handed it back, so the pending copy is no
  // longer needed.
  EXPECT_FALSE(state.pendingWidth(MainLayoutPane::inspector));

  // A window that keeps its width keeps the pending one in force.
  state.beginDrag(MainLayoutPane::sidebar);
  state.dragBy(MainLayoutPane::sidebar, 30);
  // The store still holds 250, so this hands over a width the layout already knew. The drag is
  // unfinished, and the pane must stay at 250 + 30 = 280 instead of jumping back.
  w.layout->setValues(w.store.values);
  EXPECT_EQ(state.pendingWidth(MainLayoutPane::sidebar), 280);
  EXPECT_EQ(w.layout->sidebarPane()->width(), 280);
}

TEST(MainLayoutTest, HandleDragsThroughThePointerAndIsAbsentWhileAnimating) {
  Window w({200, 300, false, false}, 1400);
  EXPECT_FALSE(w.layout->sidebarHandle()->isVisible());
  w.store.setters().setSidebarVisible(true);
  settle();
  EXPECT_TRUE(w.state().isAnimating(MainLayoutPane::sidebar));
  EXPECT_FALSE(w.layout->sidebarHandle()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.state().isAnimating(MainLayoutPane::sidebar); }));
  settle();
  vellora::kit::MgResizeHandle* handle = w.layout->sidebarHandle();
  ASSERT_TRUE(handle->isVisible());
  // A 200 px pane fills x = 0 to 199, so the divider is the column at x = 200.
  EXPECT_EQ(handle->geometry().center().x(), 200);
  EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);

  // The handle follows the divider as the pane widens, so points are given in the layout's
  // coordinates.
  const auto at = [&](int x) { return handle->mapFromParent(QPoint(x, 100)); };
  QTest::mousePress(handle, Qt::LeftButton, {}, at(200));
  QTest::mouseMove(handle, at(220));
  QTest::mouseMove(handle, at(260));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, at(260));
  settle();
  EXPECT_EQ(w.store.values.sidebarWidth, 260);
  EXPECT_EQ(w.layout->sidebarPane()->width(), 260);
}

TEST(MainLayoutTest, ClosedPaneTakesNoFocusAndReducedMotionIsInstant) {
  ReducedMotion reduced(true);
  Window w({240, 300, true, false}, 1400);
  EXPECT_EQ(w.layout->sidebarPane()->width(), 240);
  w.sidebarField->setFocus();
  // A widget gets the focus only in an active window, which a test platform may not provide, so
  // having no focus widget at all is accepted too.
  EXPECT_TRUE(w.sidebarField->hasFocus() || !QApplication::focusWidget());

  // No settle follows: the store calls setValues inside the setter, and the pane has to be gone by
  // the time the setter returns.
  w.store.setters().setSidebarVisible(false);
  // No animation: gone at once, content still built but unable to take the focus.
  EXPECT_EQ(w.state().animationValue(MainLayoutPane::sidebar), 0);
  EXPECT_FALSE(w.layout->sidebarPane()->isVisible());
  EXPECT_FALSE(w.layout->sidebarDivider()->isVisible());
  EXPECT_FALSE(w.sidebarField->isEnabled());
  EXPECT_FALSE(w.sidebarField->hasFocus());
  EXPECT_EQ(w.layout->content()->geometry().left(), 0);

  w.store.setters().setSidebarVisible(true);
  EXPECT_EQ(w.state().animationValue(MainLayoutPane::sidebar), 1);
  EXPECT_TRUE(w.sidebarField->isEnabled());
  // 240 px of pane plus the 1 px divider.
  EXPECT_EQ(w.layout->content()->geometry().left(), 241);
}

}  // namespace

namespace {

// The pane animations on a manual frame clock: the sidebar's value after each step, a
// reversal, the duration setting and the inspector of a narrow window.
TEST(MainLayoutStateTest, PanesSlideOnTheFrameClock) {
  vellora::core::ManualClock clock;
  vellora::kit::ManualTimerScheduler timers(clock);
  MainLayoutValues values{300, 300, false, false};
  // The state keeps to the scheduler it is given by pointer, so clock and scheduler are declared
  // first and outlive it.
  MainLayoutState state(values, {}, nullptr, nullptr, &timers);
  auto sidebar = [&] { return state.animationValue(MainLayoutPane::sidebar); };
  state.layoutPass(1400);

  values.sidebarVisible = true;
  state.setValues(values);
  EXPECT_TRUE(state.isAnimating(MainLayoutPane::sidebar));
  timers.advanceMs(96);
  const double halfway = 96.0 / 180;
  EXPECT_DOUBLE_EQ(sidebar(), halfway);
  // A build that hands the same values does not restart the slide.
  state.setValues(values);
  timers.advanceMs(16);
  EXPECT_DOUBLE_EQ(sidebar(), 112.0 / 180);

  // Hidden while showing: back from where it stands, over the whole duration.
  const double turned = sidebar();
  values.sidebarVisible = false;
  state.setValues(values);
  EXPECT_DOUBLE_EQ(sidebar(), turned);
  timers.advanceMs(96);
  // The way back starts at 112/180, about 0.622, and takes a full 180 ms again: after 96 ms it
  // stands at 0.622 × 0.467, about 0.290.
  EXPECT_NEAR(sidebar(), turned * (1 - 96.0 / 180), 1e-12);
  timers.advanceMs(80);
  // 96 + 80 = 176 ms is just short of 180, so a little is left; the next 16 ms pass the end and
  // the value lands on exactly 0.
  EXPECT_TRUE(state.isAnimating(MainLayoutPane::sidebar));
  EXPECT_GT(sidebar(), 0);
  timers.advanceMs(16);
  EXPECT_EQ(sidebar(), 0);
  EXPECT_FALSE(state.isAnimating(MainLayoutPane::sidebar));

  // At rest at the target: nothing runs.
  state.animatePane(MainLayoutPane::sidebar, false);
  EXPECT_FALSE(state.isAnimating(MainLayoutPane::sidebar));

  // A duration of 0: the pane jumps.
  QfMotion::setPanelDurationSetting(0);
  values.sidebarVisible = true;
  state.setValues(values);
  EXPECT_EQ(sidebar(), 1);
  EXPECT_FALSE(state.isAnimating(MainLayoutPane::sidebar));
  // The setting is shared by the whole process; left at 0, it would make panes jump in later tests
  // that expect a slide.
  QfMotion::setPanelDurationSetting(QfMotion::kDefaultPanelDurationMs);
}

TEST(MainLayoutStateTest, TheInspectorOfANarrowWindowIsNotDriven) {
  vellora::core::ManualClock clock;
  vellora::kit::ManualTimerScheduler timers(clock);
  MainLayoutValues values{300, 300, true, false};
  MainLayoutState state(values, {}, nullptr, nullptr, &timers);
  state.layoutPass(1000);
  settle();
  values.inspectorVisible = true;
  state.setValues(values);
  // Longer than a whole slide, so a value of 0 means that none was started, not that one was still
  // under way.
  timers.advanceMs(200);
  EXPECT_EQ(state.animationValue(MainLayoutPane::inspector), 0);
  EXPECT_FALSE(state.isAnimating(MainLayoutPane::inspector));

  // Wide enough again: it slides in.
  state.layoutPass(1200);
  settle();
  EXPECT_TRUE(state.isAnimating(MainLayoutPane::inspector));
  timers.advanceMs(192);
  EXPECT_EQ(state.animationValue(MainLayoutPane::inspector), 1);
}

}  // namespace
