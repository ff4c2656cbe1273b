/*
 * Drives the window service with a real widget and display areas chosen by the test. The service
 * gets both through callbacks, so a test can swap the widget or let the display query fail. Set-up
 * places the window from saved bounds or at a default size, and afterwards readPlacement and the
 * change stream report bounds that can be saved and restored again. Without a window the calls
 * must complete and do nothing.
 */
#include "app/shell/window_service.h"

#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace vellora::shell;
using vellora::kit::MgTitleBarStyle;
using vellora::testing::await;
using vellora::testing::LogCapture;

namespace {

class WindowServiceTest : public ::testing::Test {
 protected:
  // Tests close and delete their windows; by default Qt would then quit the application, whose
  // event loop the later tests still need.
  WindowServiceTest() { QApplication::setQuitOnLastWindowClosed(false); }
  // The pointer turns null when the widget is destroyed elsewhere, so a test may delete or replace
  // it without a double delete here.
  ~WindowServiceTest() override { delete widget.data(); }

  void setUp(std::optional<MgWindowBounds> saved, WindowService& service) {
    await(service.setUpMainWindow(saved, QSize(1280, 820), QSize(900, 600), "Vellora",
                                  MgTitleBarStyle::hidden));
  }

  QPointer<QWidget> widget = new QWidget;
  QList<QRectF> areas = {QRectF(0, 0, 2560, 1440)};
  // The callbacks look at the members on every call, so a new widget or a changed area list takes
  // effect without building the service again.
  WindowService service{[this] { return widget.data(); }, [this] { return areas; }};
};

TEST_F(WindowServiceTest, RestoresVisibleSavedBounds) {
  setUp(MgWindowBounds{100, 80, 1300, 880, false}, service);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle(), "Vellora");
  EXPECT_EQ(widget->minimumSize(), QSize(900, 600));
  EXPECT_EQ(service.readPlacement(), (MgWindowBounds{100, 80, 1300, 880, false}));
  EXPECT_TRUE(service.isSetUp());
}

TEST_F(WindowServiceTest, BoundsOffEveryDisplayOpenAtTheDefaultSizeCentred) {
  // The window's left edge, 5000, lies beyond the area's right edge, 2560, so no part of it is
  // shown.
  setUp(MgWindowBounds{5000, 80, 6000, 880, false}, service);
  const QRect expected = [] {
    QRect frame(QPoint(0, 0), QSize(1280, 820));
    // The centre is taken from the primary screen and not from the areas list, which serves the
    // visibility check.
    frame.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    return frame;
  }();
  EXPECT_EQ(widget->geometry(), expected);
}

TEST_F(WindowServiceTest, AMaximizedWindowGetsItsFrameFirst) {
  setUp(MgWindowBounds{40, 50, 1040, 750, true}, service);
  EXPECT_TRUE(widget->isMaximized());
  const auto placement = service.readPlacement();
  ASSERT_TRUE(placement);
  EXPECT_TRUE(placement->maximized);
  // What is saved again is the frame the window returns to, not the maximized one.
  EXPECT_EQ(placement->rect(), QRectF(40, 50, 1000, 700));
  // Leaving the maximized state proves that the normal frame was set before maximizing; otherwise
  // the window would return to some other size.
  widget->showNormal();
  EXPECT_EQ(widget->geometry(), QRect(40, 50, 1000, 700));
}

// Feeds each run's placement into the next. If reading and restoring measured different
// rectangles, such as with and without the window frame, the window would drift a little each
// time.
TEST_F(WindowServiceTest, SavedBoundsComeBackUnchangedRunAfterRun) {
  MgWindowBounds saved{300, 200, 1500, 1000, false};
  for (int run = 0; run < 3; ++run) {
    delete widget.data();
    widget = new QWidget;
    WindowService again([this] { return widget.data(); }, [this] { return areas; });
    setUp(saved, again);
    // Stops the test on a mismatch, so the next line does not dereference an empty placement.
    ASSERT_EQ(again.readPlacement(), saved) << "run " << run;
    saved = *again.readPlacement();
  }
}

TEST_F(WindowServiceTest, PublishesMovesResizesAndMaximizeOnce) {
  QList<MgWindowBounds> seen;
  auto listening = service.boundsChanges().listen([&](const MgWindowBounds& b) { seen << b; });
  setUp(MgWindowBounds{100, 100, 1100, 800, false}, service);
  // A listener added twice would show below as two entries for a single move.
  setUp(MgWindowBounds{100, 100, 1100, 800, false}, service);  // the listener is added once
  seen.clear();

  // Qt moves the frame; the bounds follow the client area, which is what set-up restores.
  widget->move(150, 120);
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen.last(), MgWindowBounds::fromRect(QRectF(widget->geometry()), false));
  EXPECT_EQ(seen.size(), 1);

  widget->resize(1200, 700);
  EXPECT_EQ(seen.last().rect().size(), QSizeF(1200, 700));
  EXPECT_EQ(seen.size(), 2);

  widget->showMaximized();
  // The window state may change through later events, so the loop must run before the last entry
  // is read. The number of entries is left unchecked here.
  vellora::testing::spin(20);
  EXPECT_TRUE(seen.last().maximized);
  widget->showNormal();
  vellora::testing::spin(20);
  EXPECT_FALSE(seen.last().maximized);
}

TEST_F(WindowServiceTest, TitleFullScreenAndClose) {
  setUp(std::nullopt, service);
  await(service.setTitle("Vellora — Albums"));
  EXPECT_EQ(widget->windowTitle(), "Vellora — Albums");
  await(service.toggleFullScreen());
  EXPECT_TRUE(widget->isFullScreen());
  await(service.toggleFullScreen());
  EXPECT_FALSE(widget->isFullScreen());
  // No close handler: the close goes ahead.
  await(service.close());
  EXPECT_FALSE(widget->isVisible());
}

// When the displays cannot be read, saved bounds must still count as visible, so a single area is
// returned that holds even a window at y 90000. The log names the exception's type but leaves out
// its message.
TEST(WindowServiceScreensTest, UnreadableDisplaysCountAsOneHugeArea) {
  WindowService service([] { return nullptr; },
                        []() -> QList<QRectF> { throw ScreensUnavailableException("gone"); });
  LogCapture log;
  const QList<QRectF> areas = service.visibleScreenAreas();
  EXPECT_EQ(log.lines, QStringList{"MgWindow: telas indisponíveis (ScreensUnavailableException)"});
  ASSERT_EQ(areas.size(), 1);
  EXPECT_TRUE(isWindowBoundsVisible({-50000, 90000, -49000, 91000, false}, areas));
  // Without a second callback the areas come from Qt's own screens, one for each.
  EXPECT_EQ(WindowService([] { return nullptr; }).visibleScreenAreas().size(),
            QGuiApplication::screens().size());
}

TEST(WindowServiceScreensTest, WithoutAWindowNothingHappens) {
  WindowService service([] { return nullptr; });
  await(service.setUpMainWindow(MgWindowBounds{0, 0, 100, 100, false}, QSize(1280, 820),
                                QSize(900, 600), "Vellora", MgTitleBarStyle::hidden));
  // A set-up that found no window must not count as done.
  EXPECT_FALSE(service.isSetUp());
  EXPECT_EQ(service.readPlacement(), std::nullopt);
  await(service.setTitle("x"));
  await(service.toggleFullScreen());
  await(service.close());
}

}  // namespace
