/*
 * Checks what presses, tile drags, the rubber band and keys do to the grid's selection. Each
 * fixture test starts with a fresh rig over 3000 items, sends events to the viewport or the grid,
 * and compares the shared selection model with the expected keys, anchor and focus. Opened items,
 * menu requests and drags go to recording callbacks, so no popup or system drag takes over the
 * event loop. Time is under the tests' control too: double clicks depend on event time stamps and
 * auto-scroll on the rig's ticker.
 */
#include "app/kit/mg/hardware_keyboard.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_menu_entries.h"
#include "app/views/grid/rubber_band_region.h"
#include "app/views/grid/tile_drag_payload.h"
#include "tests/app/views/grid/generated_items.h"
#include "tests/app/views/grid/grid_rig.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QKeyEvent>
#include <QTest>

#include <optional>
#include <vector>

using namespace vellora;
using namespace vellora::views;
using rig::GridRig;

namespace {

// The default count makes the grid tall enough to scroll to the 3000 px where the band test
// begins.
library::IndexItemList someItems(int count = 3000) {
  return generated::generatedList(std::size_t(count), 90,
                                  QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
}

// Records the items the window is asked for entries of; answers one entry.
struct FakeMenuEntries final : GridMenuEntries {
  std::vector<kit::AppMenuEntry> entriesFor(const QList<library::MediaEntry>& items) override {
    QStringList keys;
    for (const library::MediaEntry& item : items) keys << item.key();
    asked.push_back(keys);
    // Must not be empty, because the fixture counts only menus that have entries.
    return {kit::AppMenuItem{QStringLiteral("Open"), [] {}}};
  }
  // One list of keys for each request, in the order the grid passed the items.
  std::vector<QStringList> asked;
};

class GridSelectionTest : public ::testing::Test {
 protected:
  GridSelectionTest() {
    rig.grid.setActivateItem(
        [this](const library::MediaEntry& item) { activated.push_back(item.key()); });
    // The grid gets a plain pointer; the fixture keeps the object.
    rig.grid.setMenuEntries(&menu);
    rig.grid.setMenuOpener([this](std::vector<kit::AppMenuEntry> entries, QPoint) {
      menusShown += int(!entries.empty());
    });
  }

  QPointF centre(int index) { return rig.tile(index).center(); }
  // 10 px in from the corner falls inside the mark, which covers 4 to 24 px both ways. A press at
  // the tile's centre misses it.
  QPointF mark(int index) { return rig.tile(index).topLeft() + QPointF(10, 10); }
  QStringList keyList(std::initializer_list<int> indexes) const {
    QStringList out;
    for (int i : indexes) out << rig.keyOf(i);
    return out;
  }
  // Empty space: the inset left of the tiles.
  static QPointF empty(double y) { return QPointF(6, y); }

  GridRig rig{someItems()};
  FakeMenuEntries menu;
  std::vector<QString> activated;
  int menusShown = 0;
};

}  // namespace

// The press rules: what one press (and its release) does to the selection, from a given
// selection and an earlier click.
TEST_F(GridSelectionTest, PressTable) {
  // The rows fill these fields by position, so a new field in the middle shifts each row after it.
  // Only the last field, wantActivated, is left out of rows, and then it is false.
  struct Case {
    const char* name;
    std::vector<int> selected;
    // The state is put in place after any earlier click, so that click leaves only its item and
    // time behind, not its selection.
    std::optional<int> anchor, focus;
    std::optional<int> earlierClick;  // a plain click on this item first
    qint64 sinceEarlier = 0;          // ms from that click to the press
    int item = 0;                     // -1: empty space
    bool onMark = false;
    Qt::KeyboardModifiers modifiers = {};
    Qt::MouseButton button = Qt::LeftButton;
    // Whether tiles may be dragged out. It decides when a press on one of several selected tiles
    // collapses the selection: at the release if a drag could still follow, otherwise at the
    // press.
    bool dragOut = true;
    bool touch = false;
    // Expected after the press (before the release) and after the release.
    std::vector<int> afterPress;
    std::vector<int> afterRelease;
    std::optional<int> wantAnchor, wantFocus;
    bool wantActivated = false;
  };
  // Compare the mark and Command rows: both add item 5 to {1, 2} and move the focus to it, but the
  // mark keeps anchor 1 while Command moves the anchor to 5.
  const Case cases[] = {
      {"plain click selects alone",
       {1, 2},
       1,
       2,
       {},
       0,
       5,
       false,
       {},
       Qt::LeftButton,
       true,
       false,
       {5},
       {5},
       5,
       5},
      {"mark adds, anchor kept",
       {1, 2},
       1,
       2,
       {},
       0,
       5,
       true,
       {},
       Qt::LeftButton,
       true,
       false,
       {1, 2, 5},
       {1, 2, 5},
       1,
       5},
      {"mark removes, anchor kept",
       {1, 2, 5},
       1,
       5,
       {},
       0,
       2,
       true,
       {},
       Qt::LeftButton,
       true,
       false,
       {1, 5},
       {1, 5},
       1,
       2},
      {"Command toggles with anchor",
       {1, 2},
       1,
       2,
       {},
       0,
       5,
       false,
       Qt::ControlModifier,
       Qt::LeftButton,
       true,
       false,
       {1, 2, 5},
       {1, 2, 5},
       5,
       5},
      {"Shift extends from the anchor",
       {1},
       1,
       1,
       {},
       0,
       4,
       false,
       Qt::ShiftModifier,
       Qt::LeftButton,
       true,
       false,
       {1, 2, 3, 4},
       {1, 2, 3, 4},
       1,
       4},
      {"Shift without anchor or focus",
       {},
       {},
       {},
       {},
       0,
       4,
       false,
       Qt::ShiftModifier,
       Qt::LeftButton,
       true,
       false,
       {4},
       {4},
       4,
       4},
      {"Shift from the focus",
       {},
       {},
       2,
       {},
       0,
       4,
       false,
       Qt::ShiftModifier,
       Qt::LeftButton,
       true,
       false,
       {2, 3, 4},
       {2, 3, 4},
       2,
       4},
      {"second click in 400 ms opens",
       {3},
       3,
       3,
       3,
       400,
       3,
       false,
       {},
       Qt::LeftButton,
       true,
       false,
       {3},
       {3},
       3,
       3,
       true},
      {"401 ms is a new click",
       {3},
       3,
       3,
       3,
       401,
       3,
       false,
       {},
       Qt::LeftButton,
       true,
       false,
       {3},
       {3},
       3,
       3,
       false},
      {"selected item of many waits for the release",
       {1, 2, 3, 4, 5},
       1,
       5,
       {},
       0,
       3,
       false,
       {},
       Qt::LeftButton,
       true,
       false,
       {1, 2, 3, 4, 5},
       {3},
       3,
       3},
      {"without drag-out it collapses at once",
       {1, 2, 3, 4, 5},
       1,
       5,
       {},
       0,
       3,
       false,
       {},
       Qt::LeftButton,
       false,
       false,
       {3},
       {3},
       3,
       3},
      {"touch does nothing",
       {1},
       1,
       1,
       {},
       0,
       5,
       false,
       {},
       Qt::LeftButton,
       true,
       true,
       {1},
       {1},
       1,
       1},
      {"right click on an unselected item selects it alone",
       {1, 2},
       1,
       2,
       {},
       0,
       7,
       false,
       {},
       Qt::RightButton,
       true,
       false,
       {7},
       {7},
       7,
       7},
      {"right click on a selected item keeps the selection",
       {1, 2},
       1,
       2,
       {},
       0,
       2,
       false,
       {},
       Qt::RightButton,
       true,
       false,
       {1, 2},
       {1, 2},
       1,
       2},
      {"empty space clears, focus kept",
       {1, 2},
       1,
       2,
       {},
       0,
       -1,
       false,
       {},
       Qt::LeftButton,
       true,
       false,
       {1, 2},
       {},
       {},
       2},
      {"empty space with Shift keeps",
       {1, 2},
       1,
       2,
       {},
       0,
       -1,
       false,
       Qt::ShiftModifier,
       Qt::LeftButton,
       true,
       false,
       {1, 2},
       {1, 2},
       1,
       2},
  };
  // The touch row still sends mouse events; only this device sets it apart from the first row,
  // which selects item 5.
  QPointingDevice touch(QStringLiteral("touch"), 77, QInputDevice::DeviceType::TouchScreen,
                        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1,
                        0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    activated.clear();
    menu.asked.clear();
    rig.grid.setDragOutEnabled(c.dragOut);
    // Ten seconds between cases, far over the 400 ms limit, so a click in one case cannot pair
    // with a press in the next.
    const quint64 t0 = rig.clock += 10'000;
    // Comes before setSelection because a click selects too, and would overwrite the row's
    // starting state.
    if (c.earlierClick) rig.click(centre(*c.earlierClick), {}, t0);
    QSet<QString> start;
    for (int i : c.selected) start.insert(rig.keyOf(i));
    const auto keyOr = [&](std::optional<int> i) {
      return i ? std::optional<QString>(rig.keyOf(*i)) : std::nullopt;
    };
    rig.selection.setSelection(start, keyOr(c.anchor), keyOr(c.focus));

    const QPointF at = c.item < 0 ? empty(300) : c.onMark ? mark(c.item) : centre(c.item);
    // The limit is inclusive: a press at t0 + 400 opens the item, one at t0 + 401 is a new click.
    const quint64 t = t0 + quint64(c.sinceEarlier);
    // Sent through mouse() because press() has no parameter for the device.
    rig.mouse(QEvent::MouseButtonPress, at, c.button, c.button, c.modifiers, t,
              c.touch ? &touch : QPointingDevice::primaryPointingDevice());
    QSet<QString> want;
    for (int i : c.afterPress) want.insert(rig.keyOf(i));
    // Checking between press and release shows which of them acts. With {1, 2, 3, 4, 5} selected,
    // a press on 3 changes nothing yet and the release leaves {3}.
    EXPECT_EQ(rig.selection.selected(), want) << "after the press";
    // Same place and time as the press, so the pair stays a click and no drag or band begins.
    rig.mouse(QEvent::MouseButtonRelease, at, c.button, Qt::NoButton, c.modifiers, t,
              c.touch ? &touch : QPointingDevice::primaryPointingDevice());
    want.clear();
    for (int i : c.afterRelease) want.insert(rig.keyOf(i));
    EXPECT_EQ(rig.selection.selected(), want) << "after the release";
    EXPECT_EQ(rig.selection.anchor(), keyOr(c.wantAnchor));
    EXPECT_EQ(rig.selection.focus(), keyOr(c.wantFocus));
    EXPECT_EQ(!activated.empty(), c.wantActivated);
    if (c.button == Qt::RightButton) {
      // The window's entries are asked for the selected items, in grid order.
      ASSERT_EQ(menu.asked.size(), 1U);
      // Rows with the right button must list afterRelease in ascending order, since this
      // comparison, unlike the sets above, depends on order.
      QStringList inOrder;
      for (int i : c.afterRelease) inOrder << rig.keyOf(i);
      EXPECT_EQ(menu.asked.front(), inOrder);
    } else {
      EXPECT_TRUE(menu.asked.empty());
    }
  }
  // One for each of the two right-click rows. The count is not reset between cases, so another
  // such row raises it.
  EXPECT_EQ(menusShown, 2);
}

// A press on a selected tile of many followed by a drag keeps the selection; a drag takes the
// tile alone when it is not selected, else the selection in grid order, and the items are read
// when the drop asks for them. No drag leaves a grid that may not drag out.
TEST_F(GridSelectionTest, TileDrags) {
  // Each drag adds two entries, the items at its start and those at the drop: the first drag fills
  // 0 and 1, the second 2 and 3, the third 4 and 5.
  std::vector<QStringList> dragged;
  std::function<void()> during;
  const auto keysOf = [](const QList<library::MediaEntry>& items) {
    QStringList keys;
    for (const library::MediaEntry& item : items) keys << item.key();
    return keys;
  };
  // Takes the place of running the drag, and returns at once. The whole drag therefore happens
  // inside the move or startTileDrag call that begins it.
  rig.grid.setDragRunner([&](QDrag& drag) {
    const auto* payload = TileDragPayload::of(drag.mimeData());
    ASSERT_NE(payload, nullptr);
    dragged.push_back(keysOf(payload->items()));
    // Runs between the two reads, as a change made while the drag is under way.
    if (during) during();
    // What a drop reads now.
    dragged.push_back(keysOf(payload->items()));
  });
  rig.selection.setSelection(rig.keys({7, 2, 4, 9, 1}), rig.keyOf(1), rig.keyOf(9));
  rig.press(centre(4));
  // 30 px is well past the usual drag threshold. The later release must not collapse the selection
  // to tile 4, as it would after a press without a drag.
  rig.move(centre(4) + QPointF(30, 0));
  rig.release(centre(4) + QPointF(30, 0));
  ASSERT_EQ(dragged.size(), 2U);
  EXPECT_EQ(dragged[0], keyList({1, 2, 4, 7, 9}));
  EXPECT_EQ(rig.selection.selected(), rig.keys({7, 2, 4, 9, 1})) << "the drag kept them all";

  // An unselected tile drags itself, whatever else is selected.
  rig.press(centre(5), Qt::ControlModifier);
  // The first toggle adds tile 5 and the second removes it, leaving it unselected beside the five
  // others.
  rig.release(centre(5), Qt::ControlModifier);
  rig.press(centre(5), Qt::ControlModifier);  // toggled off again
  rig.release(centre(5), Qt::ControlModifier);
  // Started directly, because a plain press on tile 5 would select it alone first and the other
  // selected tiles would be gone.
  rig.grid.startTileDrag(5);
  ASSERT_EQ(dragged.size(), 4U);
  EXPECT_EQ(dragged[2], keyList({5}));

  // The items are read when the drop asks, so a selection changed meanwhile counts.
  during = [&] { rig.selection.setSelection(rig.keys({8, 4})); };
  // Tile 4 belongs to the selection, so the first read gives all five items. The callback then
  // selects {8, 4}, and the second read gives 4 and 8 in grid order.
  rig.grid.startTileDrag(4);
  ASSERT_EQ(dragged.size(), 6U);
  EXPECT_EQ(dragged[4], keyList({1, 2, 4, 7, 9}));
  EXPECT_EQ(dragged[5], keyList({4, 8}));
  during = nullptr;

  rig.grid.setDragOutEnabled(false);
  rig.press(centre(6));
  rig.move(centre(6) + QPointF(0, 30));
  rig.release(centre(6) + QPointF(0, 30));
  // Still the six entries of the three drags above.
  EXPECT_EQ(dragged.size(), 6U) << "no drag in Hidden or the Cloud Trash";
}

// The band on a grid scrolled down, on a stepped clock.
TEST_F(GridSelectionTest, BandAutoScrolls) {
  RubberBandRegion& band = rig.grid.rubberBand();
  rig.grid.verticalScrollBar()->setValue(3000);
  // Lets the grid lay itself out at the new offset before the press.
  rig.frame();

  // Held above the viewport: up at 1400 px/s to the top.
  rig.press(empty(300));
  // The press alone starts tracking; dragging begins only with movement.
  ASSERT_TRUE(band.tracking());
  rig.move(empty(200));
  rig.move(QPointF(200, -60));
  EXPECT_EQ(band.speed(), -1400);
  rig.ticker->advance(0.1);
  // A negative speed scrolls up: 1400 px/s for 0.1 s is 140 px.
  EXPECT_EQ(rig.grid.scrollOffset(), 3000 - 140);
  // 2860 px remain and each tick covers 140, so 21 ticks reach the top. The others show that the
  // offset stops at 0.
  for (int i = 0; i < 40; ++i) rig.ticker->advance(0.1);
  EXPECT_EQ(rig.grid.scrollOffset(), 0);
  // Released outside the viewport, which must end the band and stop the ticker all the same.
  rig.release(QPointF(200, -60));
  EXPECT_FALSE(band.tracking());
  EXPECT_FALSE(rig.ticker->isActive());

  // Started in the top zone: no scroll inside it until once a zone's depth below the top.
  rig.grid.verticalScrollBar()->setValue(3000);
  rig.frame();
  rig.press(empty(10));
  rig.move(empty(20));
  ASSERT_TRUE(band.dragging());
  // The band is being dragged at y 20, but it has not left the zone it started in, so a tick
  // leaves the offset alone.
  EXPECT_EQ(band.speed(), 0);
  rig.ticker->advance(0.1);
  EXPECT_EQ(rig.grid.scrollOffset(), 3000);
  // Going down to 45 leaves the zone and arms the scroll. Back at 20, the same point that gave
  // speed 0 before now gives half of the full 1400.
  rig.move(empty(45));
  rig.move(empty(20));
  EXPECT_EQ(band.speed(), -700);
  rig.ticker->advance(0.1);
  // 700 px/s for 0.1 s is 70 px.
  EXPECT_EQ(rig.grid.scrollOffset(), 3000 - 70);
  rig.release(empty(20));
}

// Command joins the band's items to the earlier selection and letting go of it drops them at
// once; Escape puts the earlier selection back and the band stays dead until the release; the
// 14 px by the right edge never starts a band.
TEST_F(GridSelectionTest, BandSelects) {
  // The events carry modifiers of their own, but this set is what tells the grid which keys are
  // still down during the band.
  rig::HeldKeys held;
  const QSet<QString> before = rig.keys({20});
  rig.selection.setSelection(before, rig.keyOf(20), rig.keyOf(20));
  const QSet<QString> firstTwo = rig.keys({0, 1});
  // From the left inset near the top to the middle of tile 1, still in the first row, so the band
  // touches tiles 0 and 1 only.
  const QPointF end(rig.tile(1).center().x(), 100);

  held.keys = {kit::LogicalKey::controlLeft};
  rig.press(empty(5), Qt::ControlModifier);
  rig.move(end);
  EXPECT_EQ(rig.selection.selected(), firstTwo + before);
  EXPECT_EQ(rig.selection.anchor(), rig.keyOf(20)) << "anchor and focus kept";
  ASSERT_TRUE(rig.grid.rubberBand().band());
  // Emptied before the key release is sent, so a grid that reads the held keys while handling it
  // finds Command gone. No mouse move follows: the key release alone must update the selection.
  held.keys.clear();
  QKeyEvent letGo(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(&rig.grid, &letGo);
  EXPECT_EQ(rig.selection.selected(), firstTwo);
  rig.release(end);
  EXPECT_EQ(rig.selection.selected(), firstTwo);
  EXPECT_FALSE(rig.grid.bandActive());
  EXPECT_FALSE(rig.grid.rubberBand().band());

  // Back to item 20 alone. Without Command the band replaces it while dragging, and Escape must
  // bring it back.
  rig.selection.setSelection(before, rig.keyOf(20), rig.keyOf(20));
  rig.press(empty(5));
  rig.move(end);
  EXPECT_EQ(rig.selection.selected(), firstTwo);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&rig.grid, &escape);
  EXPECT_EQ(rig.selection.selected(), before);
  // A live band reaching this far would take in more tiles, so an unchanged selection shows that
  // it is dead.
  rig.move(QPointF(rig.tile(3).center().x(), 400));
  EXPECT_EQ(rig.selection.selected(), before) << "moves after Escape do nothing";
  rig.release(QPointF(rig.tile(3).center().x(), 400));
  EXPECT_EQ(rig.selection.selected(), before);

  const double width = rig.grid.viewport()->width();
  // 10 px from the edge lies inside the 14 px strip, and the 15 px used next lies just outside it.
  rig.press(QPointF(width - 10, 300));
  EXPECT_FALSE(rig.grid.rubberBand().tracking());
  rig.release(QPointF(width - 10, 300));
  rig.press(QPointF(width - 15, 300));
  EXPECT_TRUE(rig.grid.rubberBand().tracking());
  rig.release(QPointF(width - 15, 300));
}

// The keyboard navigator over the grid's rows: a move selects the target alone (Shift extends)
// and shows it; Enter opens the focused item.
TEST_F(GridSelectionTest, KeysMoveTheSelection) {
  rig::HeldKeys held;
  // Read from the layout because the number of columns follows from the window's width.
  const int columns = rig.grid.layout()->columns();
  const auto key = [&](int k) {
    // Sent without modifiers; Shift reaches the navigator through the held keys alone.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&rig.grid, &press);
  };
  key(Qt::Key_Right);
  EXPECT_EQ(rig.selection.selected(), rig.keys({0})) << "no focus: the first item";
  key(Qt::Key_Right);
  key(Qt::Key_Down);
  // Right goes from 0 to 1, and Down adds one row. With five columns that is item 6.
  EXPECT_EQ(rig.selection.selected(), rig.keys({1 + columns}));
  held.keys = {kit::LogicalKey::shiftLeft};
  key(Qt::Key_Down);
  QSet<QString> range;
  // The range runs in reading order and is not a rectangle: with five columns, Shift and Down from
  // 6 select 6 to 11, both ends included.
  for (int i = 1 + columns; i <= 1 + 2 * columns; ++i) range.insert(rig.keyOf(i));
  EXPECT_EQ(rig.selection.selected(), range);
  EXPECT_EQ(rig.selection.anchor(), rig.keyOf(1 + columns));
  // Shift has to be up before End, or the selection would extend to the last item and not move
  // there.
  held.keys.clear();
  key(Qt::Key_End);
  const int last = int(rig.items.size()) - 1;
  EXPECT_EQ(rig.selection.selected(), rig.keys({last}));
  // The frame applies the scroll that End caused; only then can the last tile have a rectangle.
  rig.frame();
  EXPECT_TRUE(rig.grid.tileRect(last)) << "revealed";
  key(Qt::Key_Return);
  // Comparing the whole list also shows that none of the moves before Enter opened an item.
  EXPECT_EQ(activated, std::vector<QString>{rig.keyOf(last)});
}

TEST(RubberBandDetails, EqualityAndTextForm) {
  // Built from corner points: the first rectangle is 20 wide and 40 high. The text form below
  // prints left, top, right and bottom, so it ends in 30, 60 and not in the size.
  const MgRubberBandDetails a{QRectF(QPointF(10, 20), QPointF(30, 60)),
                              QRectF(QPointF(10, 5), QPointF(30, 45)), true, false};
  MgRubberBandDetails b = a;
  EXPECT_EQ(a, b);
  b.extend = true;
  EXPECT_NE(a, b);
  b = a;
  // Shifts the rectangle down by 1 px and keeps its size, so the position in the viewport counts
  // for equality even when the other rectangle agrees.
  b.viewportRect.moveTop(6);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.toString(),
            u"MgRubberBandDetails(rect: (10, 20, 30, 60), viewportRect: (10, 5, 30, 45), "
            u"additive: true, extend: false)"_qs);
}
