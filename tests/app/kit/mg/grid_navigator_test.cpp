/*
 * Checks how key presses turn into focus moves and activations in a grid whose rows differ in
 * length and are split by day headers. Most cases call the navigator's static key handler through
 * a helper that records the callbacks it makes, so no window is needed for them. The navigation
 * model turns items into rows and back, leaving headers out. A last test uses real widgets to show
 * which keys travel on to the parent window.
 */
#include "app/kit/mg/grid_navigator.h"

#include "tests/app/kit/mg/grid_layout_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace vellora::kit;
using namespace vellora::kit::testing;

namespace {

using Phase = MgGridKeyEvent::Phase;

// Day 1: rows of 5 and 2 (items 0..6); day 2: rows of 5 and 5 (7..16); day 3: rows of 5 and 3
// (17..24).
std::shared_ptr<const GridLayout> fixture() {
  // In all 25 items in six rows, starting at items 0, 5, 7, 12, 17 and 22. The layout's entries
  // also include three headers, at 0, 3 and 6.
  return layoutOfDays({{5, 2}, {5, 5}, {5, 3}});
}

// What one key press led to. The default value means the key was ignored; handled with both
// optionals empty means the key was consumed but nothing changed.
struct Outcome {
  bool handled = false;
  std::optional<std::pair<qsizetype, bool>> focused;  // onFocusIndex (index, extend)
  std::optional<qsizetype> activated;
  bool operator==(const Outcome&) const = default;
};

// Runs one key through the handler and returns what it did. The callbacks write into a local
// result, which works because they are called before handleKey returns, and each of them fails the
// test if it runs twice for one key.
Outcome press(const MgGridNavigationModel& navigation, std::optional<qsizetype> focus, int key,
              Phase phase = Phase::down, QSet<LogicalKey> held = {}, int pageRows = 2,
              Qt::LayoutDirection direction = Qt::LeftToRight, bool editing = false) {
  Outcome out;
  MgGridNavigator::Config config;
  config.navigation = &navigation;
  config.focusedIndex = focus;
  config.pageRows = pageRows;
  config.onFocusIndex = [&](qsizetype i, bool extend) {
    EXPECT_FALSE(out.focused) << "moved twice";
    out.focused = {i, extend};
  };
  config.onActivate = [&](qsizetype i) {
    EXPECT_FALSE(out.activated) << "activated twice";
    out.activated = i;
  };
  // This keyboard is passed in and is also the current one until the function returns. Its
  // destructor then sets the current keyboard to null and does not restore an earlier one, so do
  // not call this helper while a test relies on a fake keyboard of its own.
  const FakeKeyboard keyboard(std::move(held));
  out.handled = MgGridNavigator::handleKey({phase, key}, config, direction, editing, keyboard) ==
                MgKeyResult::handled;
  return out;
}

Outcome ignored() {
  return {};
}
// Expected where a move would leave the grid, and for a held Enter: the key is used up so that it
// does not reach the window.
Outcome handledOnly() {
  return {true, std::nullopt, std::nullopt};
}
Outcome moved(qsizetype to, bool extend = false) {
  return {true, std::pair{to, extend}, std::nullopt};
}
Outcome activated(qsizetype index) {
  return {true, std::nullopt, index};
}

// Vertical moves keep the column and cut it to the length of the row they land on. Down from item
// 2 (row 0, column 2) reaches row 1, which has two tiles, so it lands on item 6. Down from item 6
// (column 1) passes the header and lands on 7 + 1 = 8.
TEST(MgGridNavigatorTest, KeysOverDayHeadersAndShortRows) {
  const GridLayoutNavigation nav(fixture());
  const QSet<LogicalKey> shift{LogicalKey::shiftRight};
  const struct {
    const char* what;
    // Without a focus, arrows and End still pick a starting item, but Enter and Space have nothing
    // to activate and pass on. An index past the end is first pulled back to the last item, so 99
    // with Left gives 24 - 1 = 23.
    std::optional<qsizetype> focus;
    int key;
    // A repeat moves the focus just as a first press does, but it never activates, so holding
    // Enter opens an item once.
    Phase phase;
    // Shift turns a move into an extending one. Control, Command and Option make the handler
    // ignore the key, which leaves such combinations to the window.
    QSet<LogicalKey> held;
    // Page moves count rows, without headers, and stop at the first or last row. From item 1 a
    // page of 3 goes from row 0 to row 3, item 12 + 1 = 13. From item 16 (column 4) a page of 10
    // stops at row 5, whose last tile is 24. A page of 0 counts as 1.
    int pageRows;
    // Right to left swaps the meaning of Left and Right: from item 3, Left goes on to 4 and Right
    // goes back to 2.
    Qt::LayoutDirection direction;
    bool editing;
    Outcome expected;
  } cases[] = {
      {"key-up passes on", 3, Qt::Key_Down, Phase::up, {}, 2, Qt::LeftToRight, false, ignored()},
      {"Control passes on",
       3,
       Qt::Key_Down,
       Phase::down,
       {LogicalKey::controlLeft},
       2,
       Qt::LeftToRight,
       false,
       ignored()},
      {"Command passes on",
       3,
       Qt::Key_Down,
       Phase::down,
       {LogicalKey::metaRight},
       2,
       Qt::LeftToRight,
       false,
       ignored()},
      {"Option passes on",
       3,
       Qt::Key_Enter,
       Phase::down,
       {LogicalKey::altLeft},
       2,
       Qt::LeftToRight,
       false,
       ignored()},
      {"text being edited keeps its keys",
       3,
       Qt::Key_Home,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       true,
       ignored()},
      {"a key that moves nothing passes on",
       3,
       Qt::Key_A,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       ignored()},
      {"no focus: Down focuses the first",
       std::nullopt,
       Qt::Key_Down,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       moved(0)},
      {"no focus: End focuses the last",
       std::nullopt,
       Qt::Key_End,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       moved(24)},
      {"no focus: Shift+Left extends to the first", std::nullopt, Qt::Key_Left, Phase::down, shift,
       2, Qt::LeftToRight, false, moved(0, true)},
      {"no focus: Enter passes on",
       std::nullopt,
       Qt::Key_Return,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       ignored()},
      {"no focus: Space passes on",
       std::nullopt,
       Qt::Key_Space,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       ignored()},
      {"Enter activates",
       3,
       Qt::Key_Return,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       activated(3)},
      {"numpad Enter activates",
       3,
       Qt::Key_Enter,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       activated(3)},
      {"Space activates",
       8,
       Qt::Key_Space,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       activated(8)},
      {"held Enter is handled without activating again",
       3,
       Qt::Key_Return,
       Phase::repeat,
       {},
       2,
       Qt::LeftToRight,
       false,
       handledOnly()},
      {"Right crosses to the next row",
       4,
       Qt::Key_Right,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       moved(5)},
      {"Left crosses to the row above",
       7,
       Qt::Key_Left,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       moved(6)},
      {"Right on the last item stays",
       24,
       Qt::Key_Right,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       handledOnly()},
      {"Left on the first item stays",
       0,
       Qt::Key_Left,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       handledOnly()},
      {"Down from column 3 onto a row of 2",
       2,
       Qt::Key_Down,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       moved(6)},
      {"Down skips the day header",
       6,
       Qt::Key_Down,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       moved(8)},
      {"Up skips the day header",
       9,
       Qt::Key_Up,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       moved(6)},
      {"held Down keeps moving", 9, Qt::Key_Down, Phase::repeat, shift, 2, Qt::LeftToRight, false,
       moved(14, true)},
      {"Down on the last row stays",
       22,
       Qt::Key_Down,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       handledOnly()},
      {"Up on the first row stays",
       1,
       Qt::Key_Up,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       handledOnly()},
      {"Page Down moves a page of rows",
       1,
       Qt::Key_PageDown,
       Phase::down,
       {},
       3,
       Qt::LeftToRight,
       false,
       moved(13)},
      {"Page Down near the end lands on the last row, same column",
       8,
       Qt::Key_PageDown,
       Phase::down,
       {},
       10,
       Qt::LeftToRight,
       false,
       moved(23)},
      {"Page Down onto a shorter last row takes its last tile",
       16,
       Qt::Key_PageDown,
       Phase::down,
       {},
       10,
       Qt::LeftToRight,
       false,
       moved(24)},
      {"Page Up with a page of 0 moves one row",
       13,
       Qt::Key_PageUp,
       Phase::down,
       {},
       0,
       Qt::LeftToRight,
       false,
       moved(8)},
      {"Page Up near the start lands on the first row",
       20,
       Qt::Key_PageUp,
       Phase::down,
       {},
       10,
       Qt::LeftToRight,
       false,
       moved(3)},
      {"Home", 13, Qt::Key_Home, Phase::down, {}, 2, Qt::LeftToRight, false, moved(0)},
      {"End with Shift", 13, Qt::Key_End, Phase::down, shift, 2, Qt::LeftToRight, false,
       moved(24, true)},
      {"right to left: Left goes to the next item",
       3,
       Qt::Key_Left,
       Phase::down,
       {},
       2,
       Qt::RightToLeft,
       false,
       moved(4)},
      {"right to left: Right goes to the previous item",
       3,
       Qt::Key_Right,
       Phase::down,
       {},
       2,
       Qt::RightToLeft,
       false,
       moved(2)},
      {"a focus past the end counts as the last",
       99,
       Qt::Key_Left,
       Phase::down,
       {},
       2,
       Qt::LeftToRight,
       false,
       moved(23)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(press(nav, c.focus, c.key, c.phase, c.held, c.pageRows, c.direction, c.editing),
              c.expected)
        << c.what;
  }
}

TEST(MgGridNavigatorTest, EmptyGridIgnoresEveryKey) {
  const GridLayoutNavigation nav(layoutOfDays({}));
  for (int key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Return, Qt::Key_Space}) {
    EXPECT_EQ(press(nav, std::nullopt, key), ignored()) << key;
    // The model can be asked directly even when there are no rows; it then returns the index it
    // was given, here 0.
    EXPECT_EQ(nav.targetIndex(0, MgGridMove::down, 1), 0);
  }
}

// Two numberings meet here. The layout's own rowOfItem holds entry numbers that count headers,
// while the model's counts rows only: item 7 lies in entry 4 but in row 2. The list of positions
// leads from a row back to its entry.
TEST(MgGridNavigatorTest, RowOrdinalsSkipHeaders) {
  const GridLayoutNavigation nav(fixture());
  EXPECT_EQ(nav.rowPositions(), (std::vector<std::int32_t>{1, 2, 4, 5, 7, 8}));
  const struct {
    qsizetype item;
    qsizetype row;
  } cases[] = {{0, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 2}, {16, 3}, {17, 4}, {24, 5}};
  for (const auto& c : cases) EXPECT_EQ(nav.rowOfItem(c.item), c.row) << c.item;
}

// The widget: ignored keys reach the parent (the window's shortcuts), handled ones do not, and
// a writable line edit inside the grid keeps the vertical keys that it does not use itself.
class KeyCatcher : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  // The base class is not called, and key events start out accepted, so a key recorded here goes
  // no further.
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(MgGridNavigatorTest, WidgetPassesIgnoredKeysToTheWindow) {
  // With no keys held, a modifier that is really pressed on the machine cannot change the result.
  const FakeKeyboard keyboard;
  const GridLayoutNavigation nav(fixture());
  KeyCatcher window;
  auto* grid = new QWidget;
  auto* field = new QLineEdit(grid);
  auto* navigator = new MgGridNavigator(grid, &window);
  std::vector<qsizetype> moves;
  // The focused index stays at 3 because the callback only records moves. Every Down that counts
  // as a grid move therefore reports item 6: column 3 of row 0, cut to the last tile of the
  // two-tile row below. The config holds a plain pointer to the model, which is declared earlier
  // and so outlives the navigator.
  navigator->setConfig({&nav, 3, [&](qsizetype i, bool) { moves.push_back(i); }, {}, 2});
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  navigator->setFocus();
  QTest::keyClick(navigator, Qt::Key_Down);
  QTest::keyClick(navigator, Qt::Key_F5);
  EXPECT_EQ(moves, std::vector<qsizetype>{6});
  EXPECT_EQ(window.keys, std::vector<int>{Qt::Key_F5});

  field->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field);
  // A single-line edit has no use for Down and lets it rise to its parents. The navigator sees
  // that the focus is in a writable field and passes the key on, so it ends up at the window.
  QTest::keyClick(field, Qt::Key_Down);
  EXPECT_EQ(moves.size(), 1U) << "a key left by the field is not a grid move";
  EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_F5, Qt::Key_Down}));
  // A read-only field has no text being edited, so the same key now moves in the grid and the
  // window no longer receives it.
  field->setReadOnly(true);
  QTest::keyClick(field, Qt::Key_Down);
  EXPECT_EQ(moves, (std::vector<qsizetype>{6, 6}));
}

}  // namespace
