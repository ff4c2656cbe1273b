/*
 * Checks when a tooltip's bubble appears and what it holds, without real waiting. The fixture
 * sends enter and leave events to a small button, and the tooltip attached to that button runs on
 * the fixture's scheduler, so the bubble stays null until advanceMs() has covered 600 ms of
 * hovering.
 */
#include "app/kit/mg/tooltip.h"

#include "app/kit/qf/palette.h"

#include <QApplication>
#include <QEnterEvent>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

struct TooltipFixture {
  vellora::core::ManualClock clock;
  ManualTimerScheduler timers{clock};
  QWidget window;
  QWidget* button = new QWidget(&window);

  TooltipFixture() {
    window.resize(400, 300);
    button->setGeometry(20, 20, 32, 32);
    window.show();
  }
  void enter() {
    // The button sits at (20, 20), so local (5, 5) is (25, 25) in the window.
    QEnterEvent event(QPointF(5, 5), QPointF(25, 25), QPointF(25, 25));
    QApplication::sendEvent(button, &event);
  }
  void leave() {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(button, &event);
  }
};

TEST(MgTooltipTest, ShowsLabelAndShortcutOnlyAfterTheWait) {
  TooltipFixture f;
  auto* tooltip = new MgTooltip(f.button, QStringLiteral("New album"), PlatformShortcut::newAlbum(),
                                false, &f.timers);
  f.enter();
  // 599 ms and then 1 ms pin the wait to exactly 600.
  f.timers.advanceMs(599);
  EXPECT_EQ(tooltip->bubble(), nullptr);
  f.timers.advanceMs(1);
  ASSERT_NE(tooltip->bubble(), nullptr);
  EXPECT_TRUE(tooltip->bubble()->isVisible());
  EXPECT_EQ(tooltip->bubble()->label(), QStringLiteral("New album"));
  // The two leading spaces belong to the run and set it off from the label.
  EXPECT_EQ(tooltip->bubble()->shortcutRun(), QStringLiteral("  Ctrl+N"));
  EXPECT_TRUE(tooltip->bubble()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A layer over the window root, inside the window, below the control.
  EXPECT_EQ(tooltip->bubble()->parentWidget(), &f.window);
  EXPECT_TRUE(f.window.rect().contains(tooltip->bubble()->geometry()));
  EXPECT_GT(tooltip->bubble()->y(), f.button->geometry().center().y());
  f.leave();
  EXPECT_EQ(tooltip->bubble(), nullptr);
}

TEST(MgTooltipTest, LeavingBeforeTheWaitShowsNothingAndLabelAloneHasNoShortcut) {
  TooltipFixture f;
  auto* tooltip = new MgTooltip(f.button, QStringLiteral("Info"), std::nullopt, false, &f.timers);
  f.enter();
  f.timers.advanceMs(300);
  f.leave();
  // Goes well past 600 ms from the entry, so a wait that survived the leave would show a bubble
  // here.
  f.timers.advanceMs(1000);
  EXPECT_EQ(tooltip->bubble(), nullptr);
  f.enter();
  f.timers.advanceMs(600);
  ASSERT_NE(tooltip->bubble(), nullptr);
  EXPECT_TRUE(tooltip->bubble()->shortcutRun().isEmpty());
  EXPECT_EQ(f.button->accessibleDescription(), QStringLiteral("Info"));
}

}  // namespace
