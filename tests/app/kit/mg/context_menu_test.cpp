/*
 * Follows menus from the request to the close: opening at a point, focus and keys, submenus,
 * outside clicks, and the rows and reveal curves they are built from. An open menu is found by
 * looking for panels among the layers of the window's overlay host, so a test acts, lets the event
 * loop turn and then counts panels. Regions that open a menu on a right click come next, with
 * nested and empty ones. The last part tests the drag area of a window title against a fake window
 * control and a manual clock.
 */
#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/context_menu_region.h"
#include "app/kit/mg/menu_items.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/reveal_curves.h"
#include "app/kit/mg/shortcut_text.h"
#include "app/kit/mg/window_drag_area.h"
#include "app/kit/qf/motion.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// The default action does nothing but makes the item activatable. Passing nullptr instead gives a
// disabled item, which several tests rely on.
AppMenuItem item(
    const char* label, std::function<void()> action = [] {}) {
  AppMenuItem i;
  i.label = QString::fromUtf8(label);
  i.action = std::move(action);
  return i;
}

// Asked again after each step, because panels come and go. The order is that of the layers: the
// first menu is at the front and a submenu opened from it at the back.
std::vector<MgMenuPanel*> openPanels(QWidget& root) {
  std::vector<MgMenuPanel*> panels;
  // A window without an overlay host yields an empty list, so a test can ask before a menu was
  // ever shown.
  if (OverlayHost* host = OverlayHost::of(&root)) {
    for (OverlayLayer* layer : host->layers()) {
      // Other kinds of layer may share the host and are skipped.
      if (auto* panel = qobject_cast<MgMenuPanel*>(layer)) panels.push_back(panel);
    }
  }
  return panels;
}

// A window with a button that opens a menu on click, and a second button below.
struct MenuFixture {
  QWidget root;
  QPushButton* opener = new QPushButton(QStringLiteral("menu"), &root);
  QPushButton* other = new QPushButton(QStringLiteral("other"), &root);
  int opened = 0;
  int otherClicks = 0;
  int ran = 0;

  MenuFixture() {
    // Opening and closing then finish without an animation, so the number of panels can be checked
    // after a turn of the event loop. The destructor restores the setting for the tests that
    // follow.
    QfMotion::setPlatformReduceMotion(true);
    root.resize(600, 400);
    opener->setGeometry(10, 10, 80, 30);
    other->setGeometry(10, 350, 80, 30);
    OverlayHost::install(&root);
    QObject::connect(opener, &QPushButton::clicked, [this] {
      // Counted before the menu is requested, so it tells how often the button was clicked even
      // when no menu appears.
      ++opened;
      MgContextMenu::show(opener, {item("Run", [this] { ++ran; }), AppMenuSeparator{}},
                          opener->mapToGlobal(QPoint(0, 30)));
    });
    QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
    root.show();
    QApplication::processEvents();
  }
  ~MenuFixture() { QfMotion::setPlatformReduceMotion(false); }

  void clickAt(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // Finds the topmost child at the point, as a real click would, instead of always sending the
    // event to the button a test has in mind. This matters while a menu lies above the window.
    // Points with no child go to the root.
    QWidget* target = root.childAt(at);
    if (!target) target = &root;
    // The position has to be relative to the receiver: (49, 364) in the root is (39, 14) in the
    // second button.
    QTest::mouseClick(target, button, {}, target->mapFrom(&root, at));
    QApplication::processEvents();
  }
};

// The press that closes the menu is part of a click on the button that opens it. Without special
// care the menu would close on the press and open again on the click. The suppression covers that
// one click only, so the third click opens the menu normally.
TEST(MgContextMenuTest, ClickingTheOpenerAgainClosesWithoutReopeningAndTheNextClickOpens) {
  MenuFixture f;
  const QPoint openerCentre = f.opener->geometry().center();
  f.clickAt(openerCentre);
  ASSERT_EQ(openPanels(f.root).size(), 1u);
  // Focus moves into the menu one turn after opening.
  EXPECT_EQ(QApplication::focusWidget(), openPanels(f.root).front());

  f.clickAt(openerCentre);
  EXPECT_EQ(f.opened, 2);  // the click happened, but its menu was not shown again
  EXPECT_TRUE(openPanels(f.root).empty());

  f.clickAt(openerCentre);
  EXPECT_EQ(openPanels(f.root).size(), 1u);
}

TEST(MgContextMenuTest, AnOutsidePressClosesAndReachesWhatIsBelow) {
  MenuFixture f;
  f.clickAt(f.opener->geometry().center());
  ASSERT_EQ(openPanels(f.root).size(), 1u);
  f.clickAt(f.other->geometry().center());
  // The closing press is not swallowed: the button below gets its click in the same go.
  EXPECT_EQ(f.otherClicks, 1);
  EXPECT_TRUE(openPanels(f.root).empty());
  f.clickAt(f.opener->geometry().center());
  EXPECT_EQ(openPanels(f.root).size(), 1u);
}

TEST(MgContextMenuTest, KeysMoveActivateAndTheTaskFinishesOnClose) {
  MenuFixture f;
  // Gives the opener the focus first, so that there is a known place for it to return to.
  f.opener->setFocus();
  int runs = 0;
  bool finished = false;
  // The lambda outlives its coroutine: a coroutine's captures live in the lambda object.
  const auto watch = [&]() -> QCoro::Task<> {
    // Held in a variable and then moved into the await, so the coroutine resumes only when the
    // menu's own task is done.
    auto showing = MgContextMenu::show(
        f.opener, {item("Disabled", nullptr), item("Go", [&] { ++runs; })}, QPoint(100, 100));
    co_await std::move(showing);
    finished = true;
  };
  // A QCoro task starts running when it is called, so the menu has been requested by the time this
  // returns and the coroutine waits for its close.
  auto task = watch();
  QApplication::processEvents();
  ASSERT_EQ(openPanels(f.root).size(), 1u);
  // Used only while the menu is open; later checks ask for the open panels again.
  MgMenuPanel* panel = openPanels(f.root).front();
  QTest::keyClick(panel, Qt::Key_Down);
  EXPECT_EQ(panel->highlighted(), 1);  // the disabled entry is skipped
  QTest::keyClick(panel, Qt::Key_Return);
  EXPECT_EQ(runs, 1);
  // Two turns leave time for the close and for the waiting coroutine to resume after it.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(openPanels(f.root).empty());
  // The focus is back where it was.
  EXPECT_EQ(QApplication::focusWidget(), f.opener);
}

TEST(MgContextMenuTest, EscapeClosesAndSubmenusOpenWithRight) {
  MenuFixture f;
  // Each panel is at least 300 px wide, so two side by side would need the whole 600 px of the
  // fixture. The wider window leaves room for the submenu on the right.
  f.root.resize(900, 400);
  AppMenu more{QStringLiteral("More"), {item("Inner")}};
  MgContextMenu::show(f.opener, {item("First"), more}, QPoint(50, 50));
  QApplication::processEvents();
  MgMenuPanel* panel = openPanels(f.root).front();
  // Row 1 is the submenu entry; Right opens the submenu of the highlighted row.
  panel->highlight(1);
  QTest::keyClick(panel, Qt::Key_Right);
  ASSERT_EQ(openPanels(f.root).size(), 2u);
  MgMenuPanel* submenu = openPanels(f.root).back();
  // No event loop turn comes before this check, so the focus moves into the submenu at once.
  EXPECT_EQ(QApplication::focusWidget(), submenu);
  EXPECT_GE(submenu->x(), panel->geometry().right());
  // Left closes one level and leaves the first menu open; Escape then closes that one.
  QTest::keyClick(submenu, Qt::Key_Left);
  QApplication::processEvents();
  EXPECT_EQ(openPanels(f.root).size(), 1u);
  QTest::keyClick(panel, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(openPanels(f.root).empty());
}

// Building rows also tidies the entries. In the first case seven entries give three rows: the
// separators at both ends go, the two in the middle become one, and the provided item is dropped.
// The leading column is decided for the whole level, so one check state or icon makes its
// neighbours reserve the space too.
TEST(MgMenuItemsTest, EntryTable) {
  QWidget context;
  const PlatformShortcut shortcut(Qt::Key_K);
  AppMenuItem checked = item("Checked");
  checked.checked = true;
  AppMenuItem unchecked = item("Unchecked");
  // An explicit false differs from leaving the state unset: it still counts as a check state and
  // holds an empty leading box.
  unchecked.checked = false;
  unchecked.icon = QfIcons::star;  // false shows nothing, even with an icon
  AppMenuItem withIcon = item("Icon");
  withIcon.icon = QfIcons::album;
  AppMenuItem withShortcut = item("Shortcut");
  withShortcut.shortcut = shortcut;
  const struct {
    const char* what;
    std::vector<AppMenuEntry> entries;
    const char* expected;  // one letter per row: I item, S submenu, - divider
    bool leading;
  } cases[] = {
      {"separators trimmed and merged, provided items dropped",
       {AppMenuSeparator{}, item("A"), AppMenuSeparator{}, AppMenuSeparator{},
        AppMenuProvidedItem{MgProvidedMenuItemType::quit}, item("B"), AppMenuSeparator{}},
       "I-I",
       false},
      {"only separators", {AppMenuSeparator{}, AppMenuSeparator{}}, "", false},
      {"a check state gives the level a leading column",
       {item("A"), checked, AppMenu{QStringLiteral("Sub"), {}}},
       "IIS",
       true},
      {"an icon does too", {item("A"), withIcon}, "II", true},
      {"no check state, no icon: none", {item("A"), withShortcut}, "II", false},
  };
  for (const auto& c : cases) {
    const std::vector<MgMenuRow*> rows = MgMenuItems::build(&context, c.entries);
    QString shape;
    for (MgMenuRow* row : rows) {
      // Tells the row kinds apart by their dynamic type; what is neither item nor submenu is taken
      // as a divider.
      if (auto* i = dynamic_cast<MgMenuItemRow*>(row)) {
        shape += u'I';
        EXPECT_EQ(i->leading() != MgMenuItemRow::Leading::none, c.leading) << c.what;
      } else if (auto* s = dynamic_cast<MgSubmenuRow*>(row)) {
        shape += u'S';
        EXPECT_EQ(s->hasLeadingBox(), c.leading) << c.what;
      } else {
        shape += u'-';
        EXPECT_EQ(row->sizeHint().height(), 9) << c.what;
      }
    }
    EXPECT_EQ(shape, QString::fromUtf8(c.expected)) << c.what;
    // The test deletes the rows itself, before the context widget goes out of scope.
    qDeleteAll(rows);
  }

  const std::vector<MgMenuRow*> rows = MgMenuItems::build(
      &context, {checked, unchecked, withIcon, item("Off", nullptr), withShortcut});
  // Gives null for a row that is not an item, so it is meant only for the five item entries above.
  const auto row = [&](int i) { return dynamic_cast<MgMenuItemRow*>(rows[std::size_t(i)]); };
  EXPECT_EQ(row(0)->leading(), MgMenuItemRow::Leading::check);
  EXPECT_EQ(row(1)->leading(), MgMenuItemRow::Leading::blank);
  EXPECT_EQ(row(2)->leading(), MgMenuItemRow::Leading::icon);
  EXPECT_FALSE(row(3)->isActivatable());
  EXPECT_TRUE(row(4)->isActivatable());
  ASSERT_NE(row(4)->shortcutText(), nullptr);
  // The shortcut was made from K alone; Ctrl is added by the platform shortcut.
  EXPECT_EQ(row(4)->shortcutText()->text(), QStringLiteral("Ctrl+K"));
  EXPECT_EQ(row(3)->shortcutText(), nullptr);
  for (MgMenuRow* r : rows) {
    EXPECT_GE(r->sizeHint().width(), 300);
    EXPECT_GE(r->sizeHint().height(), 28);
  }
  // The shortcut stands 24 px after the label at the trailing edge.
  row(4)->resize(row(4)->sizeHint());
  row(4)->show();
  EXPECT_GE(row(4)->shortcutText()->x(),
            row(4)->fontMetrics().horizontalAdvance(QStringLiteral("Shortcut")) + 24);
  qDeleteAll(rows);
}

TEST(MgMenuRevealTest, AtThreeTenths) {
  // The panel is fully opaque after a third; a single entry fades over the first 40 %.
  EXPECT_DOUBLE_EQ(menuPanelAlpha(0.3), 0.9);
  EXPECT_DOUBLE_EQ(menuPanelAlpha(0.5), 1.0);
  // A fade lasts 0.4 of the progress, so at 0.3 a single entry is at 0.3 / 0.4 = 0.75 of its own
  // curve.
  EXPECT_NEAR(menuEntryOpacity(0, 1, 0.3), easeOutCurve(0.75), 1e-9);
  EXPECT_DOUBLE_EQ(menuEntryOpacity(0, 1, 0.4), 1.0);
  // Four entries: step 0.2; entry 1 runs from 0.2 to 0.6, entry 2 has not started.
  EXPECT_NEAR(menuEntryOpacity(1, 4, 0.3), easeOutCurve(0.25), 1e-9);
  EXPECT_DOUBLE_EQ(menuEntryOpacity(2, 4, 0.3), 0.0);
  EXPECT_DOUBLE_EQ(menuEntryOpacity(0, 4, 0.0), 0.0);
  EXPECT_GT(unrollCurve(0.3), 0.5);  // the curve rises fast, then settles
  EXPECT_LT(unrollCurve(0.3), 1.0);

  QWidget context;
  MgMenuPanel panel(&context, {item("A"), item("B"), item("C"), item("D")});
  const QSize full = panel.fullSize();
  panel.setProgress(0.3);
  // The height is rounded up to whole pixels, so the comparison has to round the same way.
  EXPECT_EQ(panel.height(), static_cast<int>(std::ceil(full.height() * unrollCurve(0.3))));
  panel.setProgress(1);
  EXPECT_EQ(panel.height(), full.height());
  // Once the reveal is complete the row carries no graphics effect, which would otherwise cost an
  // extra offscreen pass for each paint.
  EXPECT_EQ(panel.rows()[0]->graphicsEffect(), nullptr);
}

// Both regions lie around the button that is clicked, the inner one nearer to it. The right click
// must be used up by the inner region, or the outer one would open a second menu. The test
// installs no overlay host; showing the menu has to provide one.
TEST(MgContextMenuRegionTest, NestedRegionsOpenOneMenuOfTheInnermost) {
  QfMotion::setPlatformReduceMotion(true);
  QWidget root;
  root.resize(400, 300);
  auto* button = new QPushButton(QStringLiteral("inside"));  // takes presses itself
  auto* inner = new MgContextMenuRegion({item("Inner")}, button);
  auto* middle = new QWidget;
  auto* middleLayout = new QVBoxLayout(middle);
  middleLayout->addWidget(inner);
  auto* outer = new MgContextMenuRegion({item("Outer")}, middle, &root);
  outer->setGeometry(0, 0, 400, 300);
  root.show();
  QApplication::processEvents();
  QTest::mouseClick(button, Qt::RightButton, {}, button->rect().center());
  QApplication::processEvents();
  std::vector<MgMenuPanel*> panels = openPanels(root);
  ASSERT_EQ(panels.size(), 1u);
  // The single panel could belong to either region, so the label tells which one opened it.
  auto* first = dynamic_cast<MgMenuItemRow*>(panels.front()->rows().front());
  EXPECT_EQ(first->label(), QStringLiteral("Inner"));
  QfMotion::setPlatformReduceMotion(false);
}

TEST(MgContextMenuRegionTest, EmptyRegionOpensNothingAndTheChildStillGetsThePress) {
  QWidget root;
  root.resize(200, 100);
  auto* button = new QPushButton(QStringLiteral("child"));
  int presses = 0;
  QObject::connect(button, &QPushButton::pressed, [&] { ++presses; });
  auto* region = new MgContextMenuRegion({}, button, &root);
  region->setGeometry(0, 0, 200, 100);
  root.show();
  QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
  QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
  // A right click does not emit pressed on a QPushButton, so the count below stays at the one left
  // press.
  QTest::mouseClick(button, Qt::RightButton, {}, button->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(openPanels(root).empty());
}

// Counts the requests instead of touching a real window, so a drag or double click can be checked
// without a window manager.
struct FakeWindowControl : MgWindowControl {
  int moves = 0;
  int doubleClicks = 0;
  void startMove() override { ++moves; }
  void titleBarDoubleClick() override { ++doubleClicks; }
};

// Two taps make a double click when they are near in both time and place. A gap of 200 ms passes
// and 300 ms does not; a distance of 100 px still counts and 101 px does not.
TEST(MgWindowDragAreaTest, DoubleTapTable) {
  const struct {
    const char* what;
    qint64 gapMs;
    int dx;
    int doubleClicks;
  } cases[] = {
      {"quick and near", 200, 10, 1},
      {"just inside the distance", 100, 100, 1},
      {"too slow", 300, 0, 0},
      {"too far", 100, 101, 0},
  };
  for (const auto& c : cases) {
    vellora::core::ManualClock clock;
    ManualTimerScheduler timers(clock);
    FakeWindowControl control;
    // Declared after the control and the timers it points to, so it is destroyed before them.
    MgWindowDragArea area(new QWidget, &control, &timers);
    area.tap(QPoint(100, 10));
    // Moves only the manual clock, so the gap is exact and no real time passes.
    timers.advanceMs(c.gapMs);
    area.tap(QPoint(100 + c.dx, 10));
    EXPECT_EQ(control.doubleClicks, c.doubleClicks) << c.what;
    if (c.doubleClicks == 0) {
      // The second tap started a new wait of its own.
      timers.advanceMs(100);
      // In the slow case the taps come at 0, 300 and 400 ms: the first pair fails, but the second
      // and third are 100 ms apart. In the far case the third tap lands on the spot of the second.
      area.tap(QPoint(100 + c.dx, 10));
      EXPECT_EQ(control.doubleClicks, 1) << c.what;
    }
  }
}

TEST(MgWindowDragAreaTest, PointerDragMovesTheWindowAndPressesReachTheChild) {
  vellora::core::ManualClock clock;
  ManualTimerScheduler timers(clock);
  FakeWindowControl control;
  QWidget root;
  root.resize(300, 60);
  auto* title = new QPushButton(QStringLiteral("title"));
  int clicks = 0;
  QObject::connect(title, &QPushButton::clicked, [&] { ++clicks; });
  auto* area = new MgWindowDragArea(title, &control, &timers, &root);
  area->setGeometry(0, 0, 300, 60);
  root.show();
  QApplication::processEvents();
  const QPoint at = title->rect().center();
  QTest::mouseClick(title, Qt::LeftButton, {}, at);
  // The manual clock has not moved, so the gap is 0 ms and the distance 5 px: a double click. The
  // button must still receive both clicks as well.
  QTest::mouseClick(title, Qt::LeftButton, {}, at + QPoint(5, 0));
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(control.doubleClicks, 1);
  QTest::mousePress(title, Qt::LeftButton, {}, at);
  // Built by hand to carry the left button as held, with no button change of its own, which is how
  // Qt reports a move during a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, 0)),
                   QPointF(title->mapToGlobal(at + QPoint(40, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(title, &move);
  EXPECT_EQ(control.moves, 1);
  QTest::mouseRelease(title, Qt::LeftButton, {}, at + QPoint(40, 0));
  EXPECT_EQ(control.doubleClicks, 1);  // a drag is not a tap
}

}  // namespace
