// The filter popover and bar under QTest: what each shows for a filter and what each choice
// or removal hands on.

#include "app/kit/mg/button.h"
#include "app/kit/mg/chip.h"
#include "app/kit/qf/close_button.h"
#include "app/kit/qf/radio.h"
#include "app/kit/qf/switch.h"
#include "app/views/filter/filter_bar.h"
#include "app/views/filter/filter_popover.h"
#include "tests/support/english_root.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace vellora;
using views::FilterBar;
using views::FilterPopover;
using views::TimelineBackup;
using views::TimelineFilter;
using views::TimelineKind;
using views::TimelineWhere;

namespace {

using Root = vellora::testing::EnglishRoot;

// Turns the chips into their texts, so that one comparison checks number, order and wording
// together.
QStringList labels(const FilterBar& bar) {
  QStringList out;
  for (const kit::MgChip* chip : bar.chips()) out << chip->label();
  return out;
}

QStringList labels(const QList<kit::QfRadio*>& rows) {
  QStringList out;
  for (const kit::QfRadio* row : rows) out << row->label();
  return out;
}

}  // namespace

TEST(FilterBar, ShowsOneChipPerRestrictionInOrderAndRemovesEachAlone) {
  Root root;
  std::vector<TimelineFilter> sent;
  // Nothing feeds the sent filters back into the bar, so it goes on showing the last setFilter()
  // value after each removal. That is why chips()[1] is still the favourites chip after the first
  // one was closed.
  FilterBar bar([&](const TimelineFilter& f) { sent.push_back(f); }, &root.window);
  root.window.show();
  // The window is shown first, since a child of a hidden window is never visible and the check
  // would prove nothing.
  EXPECT_FALSE(bar.isVisible());
  EXPECT_TRUE(bar.chips().isEmpty());

  // copyWith() takes kind, favourites, place and backup in that order; an empty argument keeps the
  // value there is.
  const TimelineFilter videosAndFavourites = TimelineFilter{}.copyWith(TimelineKind::videos, true);
  bar.setFilter(videosAndFavourites);
  EXPECT_TRUE(bar.isVisible());
  EXPECT_EQ(labels(bar), (QStringList{"Videos", "Favorites only"}));
  ASSERT_NE(bar.clearButton(), nullptr);
  EXPECT_EQ(bar.clearButton()->label(), QStringLiteral("Clear filters"));

  // The close control, and Delete on the focused chip.
  QTest::mouseClick(bar.chips()[0]->closeButton(), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.back(), TimelineFilter{}.copyWith({}, true));
  bar.chips()[1]->setFocus();
  QTest::keyClick(bar.chips()[1], Qt::Key_Delete);
  ASSERT_EQ(sent.size(), 2u);
  // Removing favourites sends videos alone, not an empty filter: each removal starts from the
  // filter shown, not from the one sent before.
  EXPECT_EQ(sent.back(), TimelineFilter{}.copyWith(TimelineKind::videos));
  QTest::mouseClick(bar.clearButton(), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent.back(), TimelineFilter{});

  // All four restrictions are set, so the chips follow the order of the fields and index 3 is the
  // backup chip.
  const TimelineFilter everything{TimelineKind::images, true, TimelineWhere::cloud,
                                  TimelineBackup::withoutCopy};
  bar.setFilter(everything);
  EXPECT_EQ(labels(bar),
            (QStringList{"Photos", "Favorites only", "Only in the cloud", "Without a copy"}));
  bar.chips()[3]->setFocus();
  QTest::keyClick(bar.chips()[3], Qt::Key_Backspace);
  // The first three stay as they are and only backup returns to all. Backspace removes a focused
  // chip just as Delete does.
  EXPECT_EQ(sent.back(), everything.copyWith({}, {}, {}, TimelineBackup::all));

  bar.setFilter(TimelineFilter{});
  EXPECT_FALSE(bar.isVisible());
}

TEST(FilterPopover, EveryChoiceAppliesAtOnceAndThePopoverStays) {
  Root root;
  // Collects each filter the popover hands on; its size shows that one click sends exactly one.
  std::vector<TimelineFilter> sent;
  FilterPopover popover(
      TimelineFilter{}, /*showPlaceAndBackup=*/true,
      [&](const TimelineFilter& f) { sent.push_back(f); }, &root.window);
  root.window.show();
  EXPECT_EQ(popover.width(), 240);
  // These orders give the indexes clicked below: kind row 2 is Videos, place row 1 is this
  // computer and backup row 1 is with a copy.
  EXPECT_EQ(labels(popover.kindRows()), (QStringList{"All", "Photos", "Videos"}));
  EXPECT_EQ(labels(popover.whereRows()),
            (QStringList{"All", "On this computer", "Only in the cloud"}));
  EXPECT_EQ(labels(popover.backupRows()), (QStringList{"All", "With a copy", "Without a copy"}));
  EXPECT_TRUE(popover.kindRows()[0]->isChosen());

  QTest::mouseClick(popover.kindRows()[2], Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.back(), TimelineFilter{}.copyWith(TimelineKind::videos));
  // The rows of a group exclude each other, so choosing Videos also has to clear All.
  EXPECT_TRUE(popover.kindRows()[2]->isChosen());
  EXPECT_FALSE(popover.kindRows()[0]->isChosen());

  QTest::mouseClick(popover.favoritesSwitch(), Qt::LeftButton);
  QTest::mouseClick(popover.whereRows()[1], Qt::LeftButton);
  QTest::mouseClick(popover.backupRows()[1], Qt::LeftButton);
  // One filter from the kind row and one from each of the three clicks since. The last holds all
  // four choices, because the popover builds each on its own current filter without being given
  // the result back.
  ASSERT_EQ(sent.size(), 4u);
  const TimelineFilter all{TimelineKind::videos, true, TimelineWhere::device,
                           TimelineBackup::withCopy};
  EXPECT_EQ(sent.back(), all);
  EXPECT_EQ(popover.current(), all);
  EXPECT_TRUE(popover.favoritesSwitch()->value());
  EXPECT_TRUE(popover.isVisible());
}

TEST(FilterPopover, WithoutTheCloudOnlyKindAndFavouritesShowAndAnOlderPlaceStaysRemovable) {
  Root root;
  // A place chosen earlier, while the popover below is built without the rows that could change
  // it.
  const TimelineFilter older = TimelineFilter{}.copyWith({}, {}, TimelineWhere::cloud);
  std::vector<TimelineFilter> sent;
  FilterPopover popover(
      older, /*showPlaceAndBackup=*/false, [&](const TimelineFilter& f) { sent.push_back(f); },
      &root.window);
  EXPECT_EQ(popover.kindRows().size(), 3);
  EXPECT_NE(popover.favoritesSwitch(), nullptr);
  // The rows are left out of the lists, not merely hidden.
  EXPECT_TRUE(popover.whereRows().isEmpty());
  EXPECT_TRUE(popover.backupRows().isEmpty());

  // The bar writes to the same list as the popover. The popover was not clicked, so the single
  // entry expected below comes from the bar.
  FilterBar bar([&](const TimelineFilter& f) { sent.push_back(f); }, &root.window);
  bar.setFilter(older);
  EXPECT_EQ(labels(bar), QStringList{"Only in the cloud"});
  root.window.show();
  QTest::mouseClick(bar.chips()[0]->closeButton(), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  // The place was the only restriction, so removing it leaves the empty filter.
  EXPECT_EQ(sent.back(), TimelineFilter{});
}
