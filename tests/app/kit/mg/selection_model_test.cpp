/*
 * Checks how a selection of item keys changes under arrows and ranges, how held modifiers are
 * read, and how a media grid moves focus and scrolls to it. The selection model holds the selected
 * set, an anchor and a focus, and signals once per real change; ranges are resolved against an
 * ordered key list passed in by the caller. The grid tests join both sides: focusIndex turns an
 * index into a key, updates the model and then scrolls the item's row into view. FakeGridState
 * supplies layout and position and records the jumps.
 */
#include "app/kit/mg/selection_model.h"
#include "app/kit/mg/media_grid_focus.h"

#include "tests/app/kit/mg/grid_layout_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vellora::kit;
using namespace vellora::kit::testing;

namespace {

QSet<QString> keysOf(std::initializer_list<const char*> names) {
  QSet<QString> out;
  for (const char* n : names) out.insert(QString::fromLatin1(n));
  return out;
}

// Ten keys "k0" .. "k9"; the map lacks "k9", which only the linear search finds.
struct Keys {
  QList<QString> list;
  QHash<QString, qsizetype> map;
  Keys() {
    for (int i = 0; i < 10; ++i) {
      list.append(QStringLiteral("k%1").arg(i));
      // Leaving k9 out makes a range that ends there depend on the fallback search, so both ways
      // of finding a key are used.
      if (i < 9) map.insert(list.back(), i);
    }
  }
};

// Each row goes on from the state the previous one left, so the order matters. The range is
// rebuilt from the anchor every time: k5 back to k4 drops k5, and k2 crosses over to the other
// side. After the plain move to k1 the next extension still starts at k3 and gives k3 to k9, not
// k1 to k9.
TEST(SelectionModelTest, ShiftArrowsGrowAndShrinkAroundOneAnchor) {
  const Keys keys;
  const ItemKeyList items(keys.list, keys.map);
  SelectionModel model;
  QSignalSpy changed(&model, &SelectionModel::changed);
  // With no anchor yet, the first extending step has to take this focus, k3, as its anchor.
  model.setSelection({}, std::nullopt, QStringLiteral("k3"));  // focus ring alone
  ASSERT_EQ(changed.count(), 1);

  const struct {
    const char* key;
    bool extend;
    QSet<QString> selected;
    const char* anchor;
  } steps[] = {
      {"k4", true, keysOf({"k3", "k4"}), "k3"},
      {"k5", true, keysOf({"k3", "k4", "k5"}), "k3"},
      {"k4", true, keysOf({"k3", "k4"}), "k3"},
      {"k3", true, keysOf({"k3"}), "k3"},
      {"k2", true, keysOf({"k2", "k3"}), "k3"},
      {"k1", false, keysOf({"k2", "k3"}), "k3"},  // a plain arrow keeps the range
      {"k9", true, keysOf({"k3", "k4", "k5", "k6", "k7", "k8", "k9"}), "k3"},
  };
  int expected = 1;
  for (const auto& s : steps) {
    model.focusOrExtend(QString::fromLatin1(s.key), s.extend, items);
    EXPECT_EQ(model.selected(), s.selected) << s.key;
    EXPECT_EQ(model.anchor(), QString::fromLatin1(s.anchor)) << s.key;
    EXPECT_EQ(model.focus(), QString::fromLatin1(s.key)) << s.key;
    // Set, anchor and focus can all change in one step, yet listeners must hear of it once.
    EXPECT_EQ(changed.count(), ++expected) << "one notification per step, " << s.key;
  }
}

TEST(SelectionModelTest, NotifiesOnlyRealChanges) {
  const Keys keys;
  const ItemKeyList items(keys.list, keys.map);
  SelectionModel model;
  QSignalSpy changed(&model, &SelectionModel::changed);
  const QString a = QStringLiteral("k1");
  const QString b = QStringLiteral("k2");

  model.setSelection(keysOf({"k1", "k2"}), a, b);
  EXPECT_EQ(changed.count(), 1);
  model.setSelection(keysOf({"k2", "k1"}), a, b);  // another set, same members
  // The flags keep the anchor and focus already held, so the swapped arguments b and a are not
  // taken up. The call at the end, where the focus is still k2, relies on this.
  model.setSelection(keysOf({"k9"}), b, a, {.anchor = true, .focus = true});
  EXPECT_EQ(model.selected(), keysOf({"k9"}));
  EXPECT_EQ(changed.count(), 2) << "only the new members counted";
  // The set and focus stay as they are and the anchor flag is off, so the empty anchor is written.
  // Losing the anchor counts as a change by itself.
  model.setSelection(model.selected(), std::nullopt, b, {.anchor = false, .focus = true});
  EXPECT_EQ(model.anchor(), std::nullopt);
  EXPECT_EQ(changed.count(), 3);

  model.selectRange(QStringLiteral("nope"), items);
  EXPECT_EQ(changed.count(), 3) << "a key not listed changes nothing";
  model.focusOrExtend(b, false, items);  // focus already there
  EXPECT_EQ(changed.count(), 3);

  model.setSavedSelection(keysOf({"k1"}));
  EXPECT_EQ(model.savedSelection(), keysOf({"k1"}));
  model.setSavedSelection(std::nullopt);
  EXPECT_EQ(changed.count(), 3) << "the rubber band's saved selection is silent";
}

TEST(SelectionModelTest, RangeStartsFromTheAnchorOrTheFocus) {
  const Keys keys;
  const ItemKeyList items(keys.list, keys.map);
  SelectionModel model;

  model.selectRange(QStringLiteral("k4"), items);  // no base: the key alone
  EXPECT_EQ(model.selected(), keysOf({"k4"}));
  EXPECT_EQ(model.anchor(), QStringLiteral("k4"));

  model.setSelection({}, std::nullopt, QStringLiteral("k6"));
  model.selectRange(QStringLiteral("k8"), items);  // the focus becomes the anchor
  EXPECT_EQ(model.selected(), keysOf({"k6", "k7", "k8"}));
  EXPECT_EQ(model.anchor(), QStringLiteral("k6"));
  EXPECT_EQ(model.focus(), QStringLiteral("k8"));

  // The anchor is set but not in the list, while the focus k1 is. The range does not fall back to
  // that focus, which would give k1 and k2; it starts afresh at k2.
  model.setSelection({}, QStringLiteral("gone"), QStringLiteral("k1"));
  model.selectRange(QStringLiteral("k2"), items);  // a base not listed: the key alone
  EXPECT_EQ(model.selected(), keysOf({"k2"}));
  EXPECT_EQ(model.anchor(), QStringLiteral("k2"));
}

// Either side's key counts for its modifier, and the modifiers are independent of each other, as
// the mixed rows show.
TEST(KeyboardStateTest, ModifiersHeldOnEitherSide) {
  using enum LogicalKey;
  const struct {
    QSet<LogicalKey> held;
    bool shift, alt, control, meta;
  } cases[] = {
      {{}, false, false, false, false},
      {{shiftLeft}, true, false, false, false},
      {{shiftRight}, true, false, false, false},
      {{altRight}, false, true, false, false},
      {{controlLeft, metaRight}, false, false, true, true},
      {{metaLeft, altLeft, shiftRight, controlRight}, true, true, true, true},
  };
  for (const auto& c : cases) {
    // The functions below take no arguments, so the fake has to stay alive while they are asked;
    // each row gets its own.
    const FakeKeyboard keyboard(c.held);
    EXPECT_EQ(isShiftPressed(), c.shift);
    EXPECT_EQ(isAltPressed(), c.alt);
    EXPECT_EQ(isControlPressed(), c.control);
    EXPECT_EQ(isMetaPressed(), c.meta);
  }
}

// A media grid state over a hand-made layout and a scroll position that records its jumps.
class FakeGridState final : public MediaGridFocusState {
 public:
  // Members are initialized in declaration order, so keys_ and map_ must stay above items_, which
  // is built over them while they are still empty. The loop reads layout_ because the parameter
  // has been moved from, and it allows for a null layout, which leaves the grid without keys.
  FakeGridState(std::shared_ptr<const GridLayout> layout, bool grouped)
      : layout_(std::move(layout)), grouped_(grouped), items_(keys_, map_) {
    for (std::int32_t i = 0; layout_ && i < layout_->itemCount(); ++i) {
      keys_.append(QString::number(i));
      map_.insert(keys_.back(), i);
    }
  }
  SelectionModel model;
  std::optional<GridScrollPosition> position;
  std::vector<double> jumps;

 protected:
  const ItemKeyOrder& itemKeys() const override { return items_; }
  // The const override has to return a model that can be changed. Writing through the cast is
  // defined as long as the state object itself is not const, which holds for the ones created
  // below.
  SelectionModel& selection() const override { return const_cast<SelectionModel&>(model); }
  std::shared_ptr<const GridLayout> currentLayout() const override { return layout_; }
  bool groupsByDay() const override { return grouped_; }
  std::optional<GridScrollPosition> scrollPosition() const override { return position; }
  // Moves the offset as a real scroll view would, so a later call starts from the new place. It
  // dereferences position unchecked and therefore must not be reached while there is none.
  void jumpTo(double offset) override {
    jumps.push_back(offset);
    position->offset = offset;
  }

 private:
  std::shared_ptr<const GridLayout> layout_;
  bool grouped_;
  QList<QString> keys_;
  QHash<QString, qsizetype> map_;
  ItemKeyList items_;
};

TEST(MediaGridFocusTest, ScrollsTheRowIntoView) {
  // Rows of 5 under three day headers, tiles 100 px: row tops 44, 146 | 292, 394 | 540, 642;
  // total 744.
  const auto layout = layoutOfDays({{5, 5}, {5, 5}, {5, 5}});
  const struct {
    const char* what;
    bool grouped;
    // The numbers are the offset, the smallest and largest offset, and the viewport height. The
    // usual largest offset is 744 - 300 = 444.
    GridScrollPosition position;
    qsizetype index;
    std::optional<double> jump;
  } cases[] = {
      {"a row partly under the pinned header lands 44 px down",
       true,
       {300, 0, 444, 300},
       10,
       292 - 44},
      {"without headers its top meets the viewport's top", false, {300, 0, 444, 300}, 10, 292},
      {"a row below ends 16 px above the bottom", true, {0, 0, 444, 300}, 15, 394 + 102 - 300 + 16},
      {"a row in view stays", true, {100, 0, 444, 300}, 7, std::nullopt},
      {"a row that just fits stays", true, {0, 0, 444, 300}, 9, std::nullopt},
      {"clamped to the largest offset", true, {0, 0, 400, 300}, 29, 400},
      {"clamped to the smallest offset", true, {30, 10, 444, 300}, 0, 10},
      {"an index past the layout does nothing", true, {300, 0, 444, 300}, 30, std::nullopt},
  };
  // Index 10 opens the third row, whose top at 292 is above the offset 300, so the view goes up to
  // 292 - 44 = 248. Index 29 lies in the last row: 642 + 102 - 300 + 16 = 460, which is cut to the
  // limit of 400. Index 7 stays put because its top, 146, clears the header that covers 100 to
  // 144.
  for (const auto& c : cases) {
    FakeGridState state(layout, c.grouped);
    state.position = c.position;
    state.scrollIndexIntoView(c.index);
    if (c.jump) {
      EXPECT_EQ(state.jumps, std::vector<double>{*c.jump}) << c.what;
    } else {
      EXPECT_TRUE(state.jumps.empty()) << c.what;
    }
  }

  // Each of these lacks one of the two things scrolling needs: the first has a layout but no
  // position, the second a position but no layout.
  FakeGridState detached(layout, true);
  detached.scrollIndexIntoView(29);
  FakeGridState noLayout(nullptr, true);
  noLayout.position = GridScrollPosition{0, 0, 444, 300};
  noLayout.scrollIndexIntoView(0);
  EXPECT_TRUE(detached.jumps.empty());
  EXPECT_TRUE(noLayout.jumps.empty());
}

TEST(MediaGridFocusTest, FocusIndexMovesTheSelectionAndScrolls) {
  FakeGridState state(layoutOfDays({{5, 5}, {5, 5}}), true);
  state.position = GridScrollPosition{0, 0, 300, 300};
  // Item 3 is in the first row, already in view, so this call adds no jump and the single one
  // recorded below comes from item 12.
  state.focusIndex(3, false);
  state.focusIndex(12, true);
  EXPECT_EQ(state.model.focus(), QStringLiteral("12"));
  EXPECT_EQ(state.model.anchor(), QStringLiteral("3"));
  // Items 3 to 12 with both ends included make 10. The row of item 12 starts at 292, which gives
  // the jump to 292 + 102 - 300 + 16 = 110.
  EXPECT_EQ(state.model.selected().size(), 10);
  EXPECT_EQ(state.jumps, std::vector<double>{292 + 102 - 300 + 16});

  QSignalSpy changed(&state.model, &SelectionModel::changed);
  // With 20 items the valid indexes are 0 to 19, so these are the nearest values outside at either
  // end.
  state.focusIndex(-1, false);
  state.focusIndex(20, false);
  EXPECT_EQ(changed.count(), 0);
}

}  // namespace
