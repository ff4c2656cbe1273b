/*
 * Tests day grouping in the media grid, from plain layout functions up to the real widget: which
 * header is pinned, what a header shows, what selecting a day changes and which month the
 * scrollbar names. Most tests build a short list with known counts per day, lay it out in three
 * columns at a width of 340 and compare results with offsets worked out by hand. The widget tests
 * put a grid in a window, drive it with the mouse or its scrollbar and run a frame after a change
 * before they read the result. Lists are given newest day first, and an item's number is also its
 * index.
 */
#include "app/kit/base/relative_date_formatter.h"
#include "app/kit/mg/scroll_label_bubble.h"
#include "app/kit/mg/scrollbar.h"
#include "app/kit/mg/selection_model.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/library/images/image_cache.h"
#include "app/views/grid/count_message.h"
#include "app/views/grid/day_header.h"
#include "app/views/grid/day_header_painter.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_controller.h"
#include "app/views/grid/grid_day_headers.h"
#include "app/views/grid/grid_layout.h"
#include "app/views/grid/month_label.h"
#include "app/views/grid/pinned_day_header.h"
#include "app/views/grid/tile_thumbnails.h"
#include "tests/app/views/grid/generated_items.h"
#include "tests/app/views/grid/grid_frames.h"

#include <gtest/gtest.h>

#include <limits>

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace vellora;
using namespace vellora::views;
using library::IndexItemList;
using library::MediaEntry;

namespace {

// The key depends on n alone, so items of one list need different numbers.
MediaEntry itemAt(int n, QDateTime taken) {
  MediaEntry::Fields f;
  f.key = generated::generatedKey(std::uint64_t(n));
  f.takenTime = std::move(taken);
  f.name = QStringLiteral("IMG_%1.jpg").arg(n);
  return MediaEntry(f);
}

// `counts[i]` items on day `days[i]`, in that order.
IndexItemList itemsOn(const std::vector<QDate>& days, const std::vector<int>& counts) {
  // n runs on across the days, so item n stands at index n. Within a day the hours fall from 20:00
  // to 1:00 and start again at the 21st item, so a day stays newest first only up to 20 items.
  std::vector<MediaEntry> items;
  int n = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    for (int k = 0; k < counts[i]; ++k)
      items.push_back(itemAt(n++, QDateTime(days[i], QTime(20 - k % 20, 0))));
  }
  return IndexItemList(std::move(items));
}

QString keyAt(const IndexItemList& items, int n) {
  return items[std::size_t(n)].key();
}

// Fixed English words, so the expected titles do not depend on the language of the system.
class EnglishDays final : public kit::DayLabelMessages {
 public:
  QString today() const override { return QStringLiteral("Today"); }
  QString yesterday() const override { return QStringLiteral("Yesterday"); }
  QString dayWithTime(const QString& day, const QString& time) const override {
    return day + QStringLiteral(", ") + time;
  }
};

// The present time is passed in, so "Today" means the same day whenever the tests run.
kit::RelativeDateFormatter englishFormatter(QDateTime now) {
  return kit::RelativeDateFormatter(std::make_shared<EnglishDays>(), QStringLiteral("en"),
                                    l10n::TimeFormat::full, std::move(now));
}

}  // namespace

// Twelve items on one day in three columns of 112 px tiles (four rows), then two on the day
// before: headers at 0 and 500.
TEST(PinnedDayHeader, FollowsTheDayAtTheTopAndIsPushedOutByTheNext) {
  const IndexItemList items = itemsOn({QDate(2024, 3, 7), QDate(2024, 3, 6)}, {12, 2});
  // Three tiles of 112 and two gaps of 2 fill the 340. A header of 44 and four tile rows of 114,
  // gap included, put the second header at 500.
  const auto layout = buildGridLayout(3, true, items, 340);
  // Row 0 is a header, rows 1 to 4 hold twelve tiles, row 5 is the next header and row 6 holds the
  // last two tiles.
  ASSERT_EQ(layout->headerRows(), (std::vector<std::int32_t>{0, 5}));
  ASSERT_EQ(layout->offset(5), 500.0);

  // The pair is the header's row and its shift. Once the next header is less than 44 below the
  // top, it pushes the pinned one up by what is missing: at 470 it is 30 below, so the shift is 30
  // - 44 = -14. At 0 the first header stands in its own place and nothing is pinned.
  const struct {
    double offset;
    std::optional<PinnedDayHeader> pinned;
  } cases[] = {
      {-20, std::nullopt},
      {0, std::nullopt},
      {1, PinnedDayHeader{0, 0}},
      {456, PinnedDayHeader{0, 0}},  // the next one 44 below
      {470, PinnedDayHeader{0, -14}},
      {499, PinnedDayHeader{0, -43}},
      {500, PinnedDayHeader{5, 0}},
      {1000, PinnedDayHeader{5, 0}},  // past the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pinnedDayHeaderAt(*layout, c.offset), c.pinned) << c.offset;
  }

  // The header searches on either side of each row.
  const int atOrBefore[] = {0, 0, 0, 0, 0, 5, 5};
  const int after[] = {5, 5, 5, 5, 5, -1, -1};
  for (int row = 0; row < layout->entryCount(); ++row) {
    EXPECT_EQ(rowStartAtOrBefore(*layout, row), atOrBefore[row]) << row;
    EXPECT_EQ(headerRowAfter(*layout, row), after[row]) << row;
  }

  // The calendar's grid has no headers, an empty list no rows: nothing pinned.
  const auto ungrouped = buildGridLayout(3, false, items, 340);
  EXPECT_EQ(rowStartAtOrBefore(*ungrouped, 3), -1);
  EXPECT_EQ(pinnedDayHeaderAt(*ungrouped, 100), std::nullopt);
  EXPECT_EQ(pinnedDayHeaderAt(*buildGridLayout(3, true, IndexItemList(), 340), 100), std::nullopt);
}

TEST(CountMessage, NoneOneAndMany) {
  // Zero and one have wordings of their own; larger counts are put in as plain digits, without a
  // thousands separator.
  const struct {
    qint64 count;
    const char* text;
  } cases[] = {{0, "No items"}, {1, "1 item"}, {2, "2 items"}, {12345, "12345 items"}};
  for (const auto& c : cases) EXPECT_EQ(countMessage(c.count), QLatin1String(c.text)) << c.count;
}

// Three items on one day, one on the next, two on a third.
class DaySelectionTest : public ::testing::Test {
 protected:
  // Goes from the day's number to its header row: three, one and two items take one tile row each,
  // so the headers are rows 0, 2 and 4.
  GridEntry header(int section) const {
    return layout->entry(layout->headerRows()[std::size_t(section)]);
  }
  // Reads the selection at the moment of the call, so a view has to be fetched again after each
  // change. The empty texts give the built-in English wording.
  DayHeaderView viewOf(int section) const {
    return dayHeaderViewOf(header(section), SectionItems(items), selection, DayHeaderTexts{});
  }

  // Must stay above the layout, which is built from it during member initialization.
  IndexItemList items =
      itemsOn({QDate(2024, 3, 7), QDate(2024, 3, 6), QDate(2024, 3, 5)}, {3, 1, 2});
  std::shared_ptr<const GridLayout> layout = buildGridLayout(3, true, items, 340);
  kit::SelectionModel selection;
};

TEST_F(DaySelectionTest, ToggleSelectsTheRestThenNoneAndLeavesOtherDays) {
  // Indexes 0 to 2 are the first day, 3 the second, 4 and 5 the third.
  const QString other = keyAt(items, 4);  // on the third day
  selection.setSelection({keyAt(items, 1), other}, keyAt(items, 1), other);
  // An empty set does not count as fully selected, so a day without items would not offer to
  // deselect.
  EXPECT_FALSE(selection.containsAll({}));

  // Only item 1 of the day is selected, so the first toggle completes the day instead of clearing
  // it.
  toggleDaySelection(selection, SectionItems(items), header(0));
  EXPECT_EQ(selection.selected(),
            (QSet<QString>{keyAt(items, 0), keyAt(items, 1), keyAt(items, 2), other}));
  EXPECT_EQ(selection.anchor(), keyAt(items, 1));
  EXPECT_EQ(selection.focus(), other);
  EXPECT_TRUE(viewOf(0).allSelected);
  EXPECT_EQ(viewOf(0).actionText, QStringLiteral("Deselect day"));

  // Now the day is complete and the toggle clears it. The anchor stays on item 1 although that
  // item is no longer selected, so toggling a day does not move the start of a range.
  toggleDaySelection(selection, SectionItems(items), header(0));
  EXPECT_EQ(selection.selected(), QSet<QString>{other});
  EXPECT_EQ(selection.anchor(), keyAt(items, 1));
  EXPECT_EQ(selection.focus(), other);
  EXPECT_EQ(viewOf(0).actionText, QStringLiteral("Select day"));
}

TEST_F(DaySelectionTest, AOneItemDaySelectedShowsItsActionWithoutHover) {
  QWidget place;
  const QRectF row(12, 0, 600, 44);
  DayHeaderView one = viewOf(1);
  EXPECT_EQ(one.countText, QStringLiteral("1 item"));
  EXPECT_EQ(one.dayKey, QStringLiteral("2024-03-06"));
  // The third argument is the hover state: an unselected day gets its button only under the
  // pointer.
  EXPECT_FALSE(DayHeaderPainter::layout(row, one, false, &place).button.has_value());
  EXPECT_TRUE(DayHeaderPainter::layout(row, one, true, &place).button.has_value());

  selection.selectOnly(keyAt(items, 3));
  one = viewOf(1);
  EXPECT_TRUE(one.allSelected);
  EXPECT_EQ(one.actionText, QStringLiteral("Deselect day"));
  // No hover again, but the day is now fully selected, which is enough to show the button.
  const DayHeaderGeometry parts = DayHeaderPainter::layout(row, one, false, &place);
  ASSERT_TRUE(parts.button.has_value());
  // The row spans 12 to 612: the button ends at 612, the title starts at 14, and the count keeps
  // at least 8 from the title.
  EXPECT_EQ(parts.button->right(), row.right());
  EXPECT_EQ(parts.title.left(), row.left() + 2);
  EXPECT_GE(parts.count.left(), parts.title.right() + 8);
  EXPECT_FALSE(viewOf(0).allSelected) << "other days stay as they were";
}

TEST_F(DaySelectionTest, TitlesComeFromTheSectionOrTheDayLabel) {
  const kit::RelativeDateFormatter formatter =
      englishFormatter(QDateTime(QDate(2024, 3, 7), QTime(15, 0)));
  // An empty title function leaves the title to the formatter's day label.
  const auto titleOf = [&](int section, DayTitleFunction title) {
    return dayHeaderViewOf(header(section), SectionItems(items), selection,
                           DayHeaderTexts{&formatter, nullptr, std::move(title)})
        .title;
  };
  EXPECT_EQ(titleOf(0, {}), QStringLiteral("Today"));
  EXPECT_EQ(titleOf(2, {}), formatter.dayLabel(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));
  // Receives the default title and may extend it. Returning no value, as for the 6th, keeps the
  // default.
  const DayTitleFunction trash = [](const QDateTime& date, const QString& title) {
    if (date.date().day() == 6) return std::optional<QString>();
    return std::optional<QString>(title + QStringLiteral(" · leaves in 30 days"));
  };
  EXPECT_EQ(titleOf(0, trash), QStringLiteral("Today · leaves in 30 days"));
  EXPECT_EQ(titleOf(1, trash), QStringLiteral("Yesterday")) << "none keeps the default";
}

TEST(MonthLabel, LastMonthBeginningAboveTheLineBelowThePinnedHeader) {
  const IndexItemList items =
      itemsOn({QDate(2024, 3, 7), QDate(2024, 2, 20), QDate(2023, 12, 31)}, {12, 2, 1});
  const auto layout = buildGridLayout(3, true, items, 340);
  // One anchor for each month that has items; January has none and gets no anchor.
  ASSERT_EQ(layout->monthAnchors().size(), 3u);
  // March fills the same header and four rows as twelve items did above, hence 500.
  const double february = layout->monthAnchors()[1].offset;  // 500
  const kit::RelativeDateFormatter formatter =
      englishFormatter(QDateTime(QDate(2024, 3, 7), QTime(15, 0)));
  // The month is read 44 below the top, at the lower edge of the pinned header. At 500 - 45 that
  // line is at 499, still in March; at 500 - 44 it meets February's start, which already counts.
  const struct {
    double offset;
    const char* text;
  } cases[] = {
      {0, "Mar 2024"},
      {february - 45, "Mar 2024"},
      {february - 44, "Feb 2024"},  // February's header is under the pinned one
      {1e6, "Dec 2023"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monthLabelAt(layout.get(), &formatter, c.offset), QLatin1String(c.text)) << c.offset;
  }
  // A missing layout, a missing formatter and a list without months each give no label.
  EXPECT_EQ(monthLabelAt(nullptr, &formatter, 0), std::nullopt);
  EXPECT_EQ(monthLabelAt(layout.get(), nullptr, 0), std::nullopt);
  EXPECT_EQ(monthLabelAt(buildGridLayout(3, true, IndexItemList(), 340).get(), &formatter, 0),
            std::nullopt);
}

namespace {

// One flat colour per tile, made at once.
class FlatPicture final : public images::ImageProvider {
 public:
  explicit FlatPicture(QString key) : key_(std::move(key)) {}
  // The class name is part of the key, which keeps these pictures apart from those another
  // provider makes for the same item.
  images::ImageKey key() const override { return images::ImageKey::of(key_, u"FlatPicture"_qs); }
  std::unique_ptr<images::ImageProvider> clone() const override {
    return std::make_unique<FlatPicture>(*this);
  }
  // Ignores the pool and awaits nothing, so no worker thread is involved in a tile's picture.
  QCoro::Task<images::DecodedImage> load(QThreadPool&) const override {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    co_return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(image));
  }

 private:
  QString key_;
};

class FlatPictures final : public TileImageSource {
 public:
  // The requested size is ignored; the picture is 64 by 64 for each tile.
  std::unique_ptr<images::ImageProvider> thumbnail(const MediaEntry& item, int) const override {
    return std::make_unique<FlatPicture>(item.key());
  }
};

// A grid of a few months in a window with the app's texts.
class GridMonthLabelTest : public ::testing::Test {
 protected:
  // The localization scope is set on the window before the grid joins it, so the texts are there
  // when the grid becomes its child.
  GridMonthLabelTest() {
    scope =
        new l10n::LocalizationScope(&window, l10n::appLocalizationDelegates(),
                                    l10n::appSupportedLocales(), l10n::LocaleId{u"en"_qs, {}, {}});
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    window.resize(800, 600);
    grid->setItems(
        generated::generatedList(2000, 150, QDateTime(QDate(2026, 5, 20), QTime(12, 0))));
    window.show();
    frame();
  }
  // The grid is a child of the window, and the window is declared first and destroyed last. Left
  // to it, the grid would outlive the selection and thumbnails it was built with, so it is deleted
  // here while they still exist.
  ~GridMonthLabelTest() override { delete grid; }

  void frame() { vellora::views::testing::runGridFrame(*grid); }
  kit::MgScrollbar* thumb() const { return grid->scrollbar(); }
  QPoint onThumb() const { return thumb()->rect().center(); }
  // Gives an empty text both when there is no bubble and when it is hidden.
  QString bubbleText() const {
    kit::MgScrollLabelBubble* bubble = thumb()->labelBubble();
    return bubble && bubble->isVisible() ? bubble->text() : QString();
  }
  // Needs a mouse press on the scrollbar before it. The distance counts from the scrollbar
  // widget's centre, and the frame lets the grid catch up before the bubble is read.
  void dragBy(int dy) {
    QTest::mouseMove(thumb(), onThumb() + QPoint(0, dy));
    frame();
  }

  QWidget window;
  l10n::LocalizationScope* scope = nullptr;
  images::ImageCache cache;
  FlatPictures pictures;
  TileThumbnails thumbnails{cache, pictures};
  kit::SelectionModel selection;
  // Declared after the selection and thumbnails it takes. It starts without a parent; adding it to
  // the layout in the constructor gives it to the window.
  DesktopMediaGrid* grid = new DesktopMediaGrid(selection, thumbnails);
};

}  // namespace

TEST_F(GridMonthLabelTest, ShowsTheMonthWhileTheThumbIsDraggedAndHidesOnRelease) {
  ASSERT_NE(thumb(), nullptr);
  ASSERT_TRUE(thumb()->isVisible());
  QTest::mousePress(thumb(), Qt::LeftButton, {}, onThumb());
  EXPECT_EQ(bubbleText(), QStringLiteral("May 2026"));

  dragBy(grid->viewport()->height());  // past the end: the oldest month
  // Confirms that the drag reached the end, so the oldest month is the right one to expect.
  EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
  const TimelineMonth last = grid->layout()->monthAnchors().back();
  // The last month depends on the generated list, so the expected text is made from the layout's
  // last anchor instead of being written out.
  EXPECT_EQ(bubbleText(), QLocale(QLocale::English).monthName(last.month, QLocale::ShortFormat) +
                              QStringLiteral(" %1").arg(last.year));

  // Released far outside the thumb: gone at once.
  QTest::mouseRelease(thumb(), Qt::LeftButton, {}, QPoint(-300, -200));
  EXPECT_EQ(thumb()->labelBubble(), nullptr);

  // Another language names the months its way on the next drag.
  scope->setLocale(l10n::LocaleId{u"de"_qs, {}, {}});
  // Back at the newest month, so that only the language differs from the first text: May becomes
  // Mai.
  grid->verticalScrollBar()->setValue(0);
  frame();
  QTest::mousePress(thumb(), Qt::LeftButton, {}, onThumb());
  EXPECT_EQ(bubbleText(), QStringLiteral("Mai 2026"));
  QTest::mouseRelease(thumb(), Qt::LeftButton, {}, onThumb());
}

TEST_F(GridMonthLabelTest, AnUngroupedGridScrollsWithoutALabel) {
  grid->setGroupByDay(false);
  frame();
  QTest::mousePress(thumb(), Qt::LeftButton, {}, onThumb());
  dragBy(100);
  // Proves that the drag did scroll, so the empty text means no label and not a drag that missed.
  EXPECT_GT(grid->verticalScrollBar()->value(), 0);
  EXPECT_EQ(bubbleText(), QString());
  QTest::mouseRelease(thumb(), Qt::LeftButton, {}, onThumb());

  // Grouping is on again, so the missing month below comes from the empty list alone.
  grid->setGroupByDay(true);
  grid->setItems(IndexItemList());
  frame();
  EXPECT_EQ(grid->monthLabelAt(0), std::nullopt);
  EXPECT_FALSE(thumb()->isVisible()) << "nothing to scroll, no thumb to drag";
}

// The screen reader reads each day header in view as a heading keyed by its day, before the
// tiles of that day; the copy pinned across the top is not listed again.
TEST_F(GridMonthLabelTest, DayHeadersAreHeadingsBeforeTheirTiles) {
  grid->setTileSize(96);
  frame();
  // Away from the start of the list, where a header can be pinned across the top.
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 3);
  frame();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid->viewport());
  ASSERT_NE(list, nullptr);
  const auto& headers = grid->dayHeaders().shown();
  ASSERT_GE(headers.size(), 2u);
  // Headers and visible tiles account for all children, so a pinned copy listed as well would
  // break the sum.
  ASSERT_EQ(list->childCount(), int(headers.size() + grid->visibleKeys().size()));
  QStringList headings;
  int lastTop = std::numeric_limits<int>::min();
  for (int i = 0; i < list->childCount(); ++i) {
    QAccessibleInterface* child = list->child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(list->indexOfChild(child), i);
    // Equal tops are allowed because the tiles of one row share theirs.
    EXPECT_GE(child->rect().top(), lastTop) << "reading order, child " << i;
    lastTop = child->rect().top();
    if (child->role() == QAccessible::Heading) {
      // The header's key is exposed as the user text, while the name is what a reader speaks and
      // must not be empty.
      headings << child->text(QAccessible::UserText);
      EXPECT_FALSE(child->text(QAccessible::Name).isEmpty());
    }
  }
  QStringList expected;
  for (const auto& header : headers) expected << header.key;
  EXPECT_EQ(headings, expected);
  EXPECT_TRUE(headings.first().startsWith(u"desktop-grid-day-"_qs));
  // removeDuplicates() returns how many it took out and changes the list, so it comes after the
  // other checks.
  EXPECT_EQ(headings.removeDuplicates(), 0);
}

namespace {

// Select Day over three days of 3, 5 and 2 items in three columns: which keys end selected
// when it runs once or twice from a focus or a scroll offset.
TEST(SelectDayTest, TogglesTheDayOfTheFocusOrOfTheRowBelowTheTop) {
  // Items 0 to 2 are day 1, items 3 to 7 day 2 and items 8 and 9 day 3.
  const IndexItemList list =
      itemsOn({QDate(2024, 5, 3), QDate(2024, 5, 2), QDate(2024, 5, 1)}, {3, 5, 2});
  const SectionItems items(list);
  const auto grouped = buildGridLayout(3, true, list, 340);
  const auto ungrouped = buildGridLayout(3, false, list, 340);
  const auto empty = buildGridLayout(3, true, IndexItemList(), 340);
  const std::vector<std::int32_t>& headers = grouped->headerRows();
  ASSERT_EQ(headers.size(), 3u);
  const double thirdDay = grouped->offset(headers[2]);
  // The end is exclusive: range(3, 8) is the whole of day 2.
  auto range = [&](int from, int to) {
    QSet<QString> keys;
    for (int i = from; i < to; ++i) keys.insert(keyAt(list, i));
    return keys;
  };
  // The focus is an item index. The scroll offset decides the day only when there is no focus.
  struct Case {
    const char* name;
    const GridLayout* layout;
    QSet<QString> before;
    std::optional<int> focus;
    double scroll;
    int runs;
    QSet<QString> after;
  };
  // Item 4 lies in day 2, so one run selects items 3 to 7 and a second clears them. With items 0
  // to 3 selected, day 2 is only part selected, so it is completed and day 1 is kept. Without
  // grouping the whole list acts as one day, and without rows or a layout the selection stays as
  // it was.
  const Case cases[] = {
      {"focus on day 2", grouped.get(), {}, 4, 0, 1, range(3, 8)},
      {"focus on day 2, twice", grouped.get(), {}, 4, 0, 2, {}},
      {"focus on day 2, part selected", grouped.get(), range(0, 4), 6, 0, 1, range(0, 8)},
      {"focus wins over the scroll", grouped.get(), {}, 0, thirdDay, 1, range(0, 3)},
      // 44 px below the top: the last row of day 2 just above day 3's header, then the header.
      {"scrolled: the row 44 px down", grouped.get(), {}, {}, thirdDay - 45, 1, range(3, 8)},
      {"scrolled: the next day's header", grouped.get(), {}, {}, thirdDay - 44, 1, range(8, 10)},
      {"at the top", grouped.get(), {}, {}, 0, 1, range(0, 3)},
      {"ungrouped: all", ungrouped.get(), range(0, 2), 4, 0, 1, range(0, 10)},
      {"ungrouped: all, then none", ungrouped.get(), {}, 4, 0, 2, {}},
      {"no rows", empty.get(), range(0, 2), {}, 0, 1, range(0, 2)},
      {"no layout", nullptr, range(0, 2), {}, 0, 1, range(0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::SelectionModel selection;
    const std::optional<QString> focus =
        c.focus ? std::optional<QString>(keyAt(list, *c.focus)) : std::nullopt;
    selection.setSelection(c.before, std::nullopt, focus);
    for (int run = 0; run < c.runs; ++run) {
      // The items must match the layout, so the empty layout gets an empty list, while the missing
      // layout still gets all ten items.
      selectDayIn(selection, c.layout, c.layout == empty.get() ? SectionItems() : items, c.focus,
                  c.scroll);
    }
    EXPECT_EQ(selection.selected(), c.after);
    EXPECT_EQ(selection.focus(), focus);  // the focus stays
  }
}

// The controller without a grid does nothing.
TEST(SelectDayTest, ADetachedControllerLeavesTheSelection) {
  kit::SelectionModel selection;
  selection.setSelection({u"f:1"_qs});
  GridController controller;
  // The controller was never attached to a grid, so there is no layout to find a day in.
  controller.selectDay(selection);
  EXPECT_EQ(selection.selected(), QSet<QString>{u"f:1"_qs});
}

}  // namespace
