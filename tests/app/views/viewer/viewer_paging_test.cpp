#include "app/kit/qf/motion.h"
#include "app/views/viewer/photo_viewer.h"
#include "tests/app/views/viewer/viewer_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

using namespace vellora::views;
using vellora::kit::QfMotion;
using vellora::testing::spinUntil;
namespace viewer = vellora::testing::viewer;

namespace {

// The paging component over a list of page keys; pages whose key starts with "v" are custom
// (non-photo) pages. Records what it reports.
struct Strip {
  vellora::core::ManualClock clock;
  vellora::kit::ManualTimerScheduler timers{clock};
  vellora::images::ImageCache cache;
  QWidget window;
  std::vector<QString> keys;
  std::vector<int> settled;
  std::vector<int> spaces;
  int escapes = 0;
  std::unique_ptr<QfPhotoViewer> strip;

  QfPhotoViewerConfig config(int initial = 0) {
    QfPhotoViewerConfig c;
    c.count = int(keys.size());
    c.initialIndex = initial;
    c.pageKey = [this](int i) { return keys[std::size_t(i)]; };
    c.customPage = [this](int i, QfPhotoViewerPageState, QWidget* parent) -> QWidget* {
      if (!keys[std::size_t(i)].startsWith(u'v')) return nullptr;
      return new QLabel(keys[std::size_t(i)], parent);
    };
    c.topBar = [](int, QWidget* parent) {
      auto* bar = new QLabel(QStringLiteral("bar"), parent);
      bar->setFixedHeight(56);
      return bar;
    };
    c.bottomBar = [this](int i, QWidget* parent) -> QWidget* {
      if (!keys[std::size_t(i)].startsWith(u'v')) return nullptr;
      auto* bar = new QLabel(QStringLiteral("controls"), parent);
      bar->setFixedHeight(48);
      return bar;
    };
    c.onPageSettled = [this](int i) { settled.push_back(i); };
    c.onSpace = [this](int i) { spaces.push_back(i); };
    c.onEscape = [this] { ++escapes; };
    return c;
  }

  void open(std::vector<QString> list, int initial) {
    keys = std::move(list);
    window.resize(800, 600);
    strip = std::make_unique<QfPhotoViewer>(config(initial), cache, &timers, &window);
    strip->setGeometry(0, 0, 800, 600);
    window.show();
    QCoreApplication::processEvents();
    // Offscreen the pointer rests at the window's corner, over the top bar: it leaves.
    if (QWidget* bar = strip->topBar()) {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(bar, &leave);
    }
  }
  void change(std::vector<QString> list) {
    keys = std::move(list);
    strip->setConfig(config());
    QCoreApplication::processEvents();
  }
  void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(strip.get(), Qt::Key(key), mods);
  }
};

std::vector<QString> named(std::initializer_list<const char*> names) {
  std::vector<QString> list;
  for (const char* name : names) list.push_back(QString::fromLatin1(name));
  return list;
}

std::vector<QString> numbered(int count) {
  std::vector<QString> list;
  for (int i = 0; i < count; ++i) list.push_back(u"p"_qs + QString::number(i));
  return list;
}

TEST(ViewerPaging, ListChangesKeepTheOpenPageByKeyOrItsPlace) {
  Strip s;
  s.open(named({"a", "b", "c", "d"}), 2);  // "c" open
  EXPECT_EQ(s.strip->currentPageKey(), u"c"_qs);

  // Two items inserted before it: the same page, reported at its new index.
  s.change(named({"x", "y", "a", "b", "c", "d"}));
  EXPECT_EQ(s.strip->currentIndex(), 4);
  EXPECT_EQ(s.strip->currentPageKey(), u"c"_qs);
  EXPECT_EQ(s.settled, std::vector<int>{4});

  // The open item removed: the next one takes its place, nothing new is reported.
  s.change(named({"x", "y", "a", "b", "d"}));
  EXPECT_EQ(s.strip->currentIndex(), 4);
  EXPECT_EQ(s.strip->currentPageKey(), u"d"_qs);
  EXPECT_EQ(s.settled, std::vector<int>{4});

  // The last item removed: the new last item.
  s.change(named({"x", "y", "a"}));
  EXPECT_EQ(s.strip->currentIndex(), 2);
  EXPECT_EQ(s.strip->currentPageKey(), u"a"_qs);
  EXPECT_EQ(s.settled, (std::vector<int>{4, 2}));

  // Empty: the component asks to close.
  EXPECT_EQ(s.escapes, 0);
  s.change({});
  EXPECT_EQ(s.escapes, 1);
}

TEST(ViewerPaging, FindPageByKeySearchesOutwardAfterBeforeBefore) {
  Strip s;
  s.open(named({"k", "a", "k", "b", "k"}), 0);
  EXPECT_EQ(s.strip->findPageByKey(u"k"_qs, 3), 4);  // +1 before −1
  EXPECT_EQ(s.strip->findPageByKey(u"a"_qs, 3), 1);
  EXPECT_EQ(s.strip->findPageByKey(u"b"_qs, 9), 3);  // from beyond the end
  EXPECT_EQ(s.strip->findPageByKey(u"z"_qs, 2), std::nullopt);
}

TEST(ViewerPaging, ArrowsAnimateOnePageFarJumpsAreInstant) {
  Strip s;
  s.open(numbered(100), 99);
  EXPECT_EQ(s.strip->reportedIndex(), 99);

  s.key(Qt::Key_Home);
  EXPECT_FALSE(s.strip->pagingAnimates());
  EXPECT_EQ(s.strip->currentIndex(), 0);
  EXPECT_EQ(s.strip->pagePosition(), 0.0);
  EXPECT_EQ(s.settled, std::vector<int>{0});

  s.key(Qt::Key_Right);
  EXPECT_TRUE(s.strip->pagingAnimates());
  EXPECT_EQ(s.settled, std::vector<int>{0});  // only settled pages are reported
  ASSERT_TRUE(spinUntil([&] { return !s.strip->pagingAnimates(); }, 2000));
  EXPECT_EQ(s.strip->currentIndex(), 1);
  EXPECT_EQ(s.settled, (std::vector<int>{0, 1}));

  s.key(Qt::Key_End);
  EXPECT_EQ(s.strip->currentIndex(), 99);
  s.key(Qt::Key_PageUp);
  ASSERT_TRUE(spinUntil([&] { return !s.strip->pagingAnimates(); }, 2000));
  EXPECT_EQ(s.strip->currentIndex(), 98);
  s.key(Qt::Key_Left);  // past the first page nothing happens; here one back
  ASSERT_TRUE(spinUntil([&] { return !s.strip->pagingAnimates(); }, 2000));
  EXPECT_EQ(s.strip->currentIndex(), 97);

  // The current page and its neighbours are built, nothing else.
  EXPECT_NE(s.strip->pageWidget(96), nullptr);
  EXPECT_NE(s.strip->pageWidget(98), nullptr);
  EXPECT_EQ(s.strip->pageWidget(95), nullptr);
}

TEST(ViewerPaging, ReducedMotionJumpsEvenOnePage) {
  QfMotion::setPlatformReduceMotion(true);
  Strip s;
  s.open(numbered(3), 0);
  s.key(Qt::Key_Right);
  EXPECT_FALSE(s.strip->pagingAnimates());
  EXPECT_EQ(s.strip->currentIndex(), 1);
  QfMotion::setPlatformReduceMotion(false);
}

TEST(ViewerPaging, KeysOfTheComponent) {
  Strip s;
  s.open(named({"p0", "v1"}), 0);
  QfPhotoPage* photo = s.strip->photoPage(0);
  ASSERT_NE(photo, nullptr);
  QfMotion::setPlatformReduceMotion(true);

  // Control+= zooms the photo; Control+0 resets; Control+minus at 1.0 does nothing.
  s.key(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(photo->state().transform().scale, 1.25);
  EXPECT_TRUE(s.strip->zoomed());
  s.key(Qt::Key_0, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(photo->state().transform().scale, 1.0);
  s.key(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(photo->state().transform().scale, 1.0);
  // With Option held the zoom keys, and any other key, are not the component's.
  s.key(Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier);
  s.key(Qt::Key_Right, Qt::AltModifier);
  EXPECT_DOUBLE_EQ(photo->state().transform().scale, 1.0);
  EXPECT_EQ(s.strip->currentIndex(), 0);

  s.key(Qt::Key_Space);
  EXPECT_EQ(s.spaces, std::vector<int>{0});
  s.key(Qt::Key_Escape);
  EXPECT_EQ(s.escapes, 1);

  // On a page that is not a photo the zoom keys are left unhandled.
  s.key(Qt::Key_Right);
  EXPECT_EQ(s.strip->currentIndex(), 1);
  QKeyEvent zoom(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier);
  QCoreApplication::sendEvent(s.strip.get(), &zoom);
  EXPECT_FALSE(zoom.isAccepted());
  QfMotion::setPlatformReduceMotion(false);
}

TEST(ViewerPaging, BarsHideAfterTwoSecondsUnlessPinnedOrUnderAccessibleNavigation) {
  Strip s;
  s.open(named({"v0", "v1"}), 0);
  ASSERT_NE(s.strip->bottomBar(), nullptr);
  EXPECT_FALSE(s.strip->chromePinned());
  EXPECT_FALSE(QfPhotoViewer::accessibleNavigation());
  EXPECT_TRUE(s.strip->isVisible());
  EXPECT_TRUE(s.strip->chromeVisible());
  s.timers.advanceMs(1999);
  EXPECT_TRUE(s.strip->chromeVisible());
  s.timers.advanceMs(1);
  EXPECT_FALSE(s.strip->chromeVisible());
  EXPECT_TRUE(s.strip->topBar()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // A key brings them back and restarts the wait.
  s.key(Qt::Key_Shift);
  EXPECT_TRUE(s.strip->chromeVisible());
  s.timers.advanceMs(1500);
  s.key(Qt::Key_Shift);
  s.timers.advanceMs(1500);
  EXPECT_TRUE(s.strip->chromeVisible());

  // Over a bar they stay; leaving it starts the wait again.
  s.strip->setChromePinned(true);
  s.timers.advanceMs(10000);
  EXPECT_TRUE(s.strip->chromeVisible());
  s.strip->setChromePinned(false);
  s.timers.advanceMs(2000);
  EXPECT_FALSE(s.strip->chromeVisible());

  // A screen reader keeps them.
  QfPhotoViewer::setAccessibleNavigationProbe([] { return true; });
  EXPECT_TRUE(s.strip->chromeVisible());
  s.strip->showChrome();
  s.timers.advanceMs(5000);
  EXPECT_TRUE(s.strip->chromeVisible());
  QfPhotoViewer::setAccessibleNavigationProbe({});
}

TEST(ViewerPaging, DragDownDismissesCustomPagesOnly) {
  QfMotion::setPlatformReduceMotion(true);
  struct Case {
    double distance;
    double velocity;
    bool closes;
  };
  const Case cases[] = {{119, 100, false}, {120, 0, true}, {10, 800, true}, {0, 2000, false}};
  for (const Case& c : cases) {
    Strip s;
    s.open(named({"v0"}), 0);
    s.strip->dismissDragStart();
    s.strip->dismissDragUpdate(c.distance);
    EXPECT_DOUBLE_EQ(s.strip->dragOffset(), c.distance);
    s.strip->dismissDragEnd(c.velocity);
    EXPECT_EQ(s.escapes, c.closes ? 1 : 0) << c.distance << " at " << c.velocity;
    if (!c.closes) {
      EXPECT_EQ(s.strip->dragOffset(), 0.0);
    }
  }
  // The bars fade with the offset, and the strip never rises above its place.
  Strip s;
  s.open(named({"v0"}), 0);
  s.strip->dismissDragUpdate(60);
  EXPECT_DOUBLE_EQ(s.strip->chromeOpacity(), 0.5);
  s.strip->dismissDragUpdate(-500);
  EXPECT_EQ(s.strip->dragOffset(), 0.0);
  QfMotion::setPlatformReduceMotion(false);
}

TEST(ViewerPaging, ReleasedDragSpringsBackOver200Ms) {
  Strip s;
  s.open(named({"v0"}), 0);
  s.strip->dismissDragStart();
  s.strip->dismissDragUpdate(100);
  s.strip->dismissDragEnd(0);
  EXPECT_GT(s.strip->dragOffset(), 0.0);
  ASSERT_TRUE(spinUntil([&] { return s.strip->dragOffset() == 0.0; }, 2000));
  EXPECT_EQ(s.escapes, 0);
}

TEST(ViewerPaging, PointerDragsOnPagesSwipeOrDismissButNeverClosePhotos) {
  Strip s;
  s.open(named({"p0", "v1"}), 0);
  QWidget* photo = s.strip->pageWidget(0);
  // A long fast drag down on a photo: no dismissal.
  QTest::mousePress(photo, Qt::LeftButton, {}, QPoint(400, 100));
  for (int y = 120; y <= 500; y += 20) QTest::mouseMove(photo, QPoint(400, y), 1);
  QTest::mouseRelease(photo, Qt::LeftButton, {}, QPoint(400, 500));
  EXPECT_EQ(s.escapes, 0);
  EXPECT_EQ(s.strip->dragOffset(), 0.0);

  // A drag to the left pages to the video, where a drag down dismisses.
  QfMotion::setPlatformReduceMotion(true);
  QTest::mousePress(photo, Qt::LeftButton, {}, QPoint(700, 300));
  for (int x = 680; x >= 100; x -= 20) QTest::mouseMove(photo, QPoint(x, 300), 1);
  QTest::mouseRelease(photo, Qt::LeftButton, {}, QPoint(100, 300));
  EXPECT_EQ(s.strip->currentIndex(), 1);
  EXPECT_EQ(s.settled, std::vector<int>{1});
  QWidget* video = s.strip->pageWidget(1);
  QTest::mousePress(video, Qt::LeftButton, {}, QPoint(400, 100));
  for (int y = 110; y <= 300; y += 10) QTest::mouseMove(video, QPoint(400, y), 1);
  QTest::mouseRelease(video, Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_EQ(s.escapes, 1);
  QfMotion::setPlatformReduceMotion(false);
}

}  // namespace
