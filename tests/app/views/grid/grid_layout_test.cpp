#include "app/views/grid/grid_layout.h"

#include "app/library/index_item_list.h"
#include "app/library/media_entry.h"
#include "tests/app/views/grid/generated_items.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <random>
#include <vector>

using namespace vellora;
using namespace vellora::views;
using library::IndexItemList;
using library::MediaEntry;

namespace {

MediaEntry itemAt(int n, QDateTime taken) {
  MediaEntry::Fields f;
  f.key = generated::generatedKey(std::uint64_t(n));
  f.takenTime = std::move(taken);
  f.name = QStringLiteral("IMG_%1.jpg").arg(n);
  return MediaEntry(f);
}

QDateTime local(int y, int m, int d, int h = 12) {
  return QDateTime(QDate(y, m, d), QTime(h, 0));
}

// `counts[i]` items on day `days[i]`, in that order.
IndexItemList itemsOn(const std::vector<QDate>& days, const std::vector<int>& counts) {
  std::vector<MediaEntry> items;
  int n = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    for (int k = 0; k < counts[i]; ++k)
      items.push_back(itemAt(n++, QDateTime(days[i], QTime(20 - k % 20, 0))));
  }
  return IndexItemList(std::move(items));
}

std::vector<double> offsetsOf(const GridLayout& layout) {
  std::vector<double> out;
  for (int i = 0; i < layout.offsetCount(); ++i) out.push_back(layout.offset(i));
  return out;
}

std::vector<GridEntry> entriesOf(const GridLayout& layout) {
  std::vector<GridEntry> out;
  for (int i = 0; i < layout.entryCount(); ++i) out.push_back(layout.entry(i));
  return out;
}

void expectSameLayout(const GridLayout& a, const GridLayout& b) {
  ASSERT_EQ(a.itemCount(), b.itemCount());
  EXPECT_EQ(entriesOf(a), entriesOf(b));
  EXPECT_EQ(offsetsOf(a), offsetsOf(b));
  EXPECT_EQ(a.monthAnchors(), b.monthAnchors());
  for (int i = 0; i < a.itemCount(); ++i) ASSERT_EQ(a.rowOfItem(i), b.rowOfItem(i)) << i;
  EXPECT_EQ(a.headerRows(), b.headerRows());
}

// Each item's tile, worked out from the rows alone.
struct Tile {
  int item;
  double left, top;
};
std::vector<Tile> tilesOf(const GridLayout& layout) {
  std::vector<Tile> out;
  for (int row = 0; row < layout.entryCount(); ++row) {
    const GridEntry e = layout.entry(row);
    if (e.header) continue;
    for (int c = 0; c < e.count; ++c) {
      out.push_back({e.firstIndex + c, c * layout.stride(), layout.offset(row)});
    }
  }
  return out;
}

}  // namespace

TEST(GridColumnCount, RoundsTheTilesThatFitAndKeepsTwoFromA196) {
  struct Case {
    double width, tile;
    int columns;
  };
  const Case cases[] = {
      {0, 176, 1},   {-10, 96, 1},   {193, 320, 1},
      {194, 320, 2}, {1000, 176, 6}, {243, 96, 3},  // a / 98 = 2.5: halves away from zero
      {145, 96, 2},  // a = 147: 1.5 tiles of 98 round to 2 below 196 too
      {1, 320, 1},   {2558, 96, 26},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gridColumnCount(c.width, c.tile), c.columns) << c.width << " " << c.tile;
  }
}

TEST(GridLayout, EmptyListHasNoRowsAndAnswersNothing) {
  const auto layout = buildGridLayout(4, true, IndexItemList(), 800);
  EXPECT_EQ(layout->entryCount(), 0);
  EXPECT_EQ(offsetsOf(*layout), std::vector<double>{0.0});
  EXPECT_EQ(layout->totalExtent(), 0.0);
  EXPECT_TRUE(layout->monthAnchors().empty());
  EXPECT_EQ(layout->rowAtOffset(10), -1);
  EXPECT_FALSE(layout->itemAt(5, 5));
  EXPECT_FALSE(layout->itemAtOffset(5));
  EXPECT_TRUE(layout->itemsInRect(0, 0, 800, 800).empty());
  EXPECT_TRUE(layout->headerRows().empty());
}

TEST(GridLayout, WidthOfZeroOrLessGivesTilesOfNothing) {
  const IndexItemList items = itemsOn({QDate(2024, 3, 7)}, {3});
  for (double width : {0.0, -40.0}) {
    const auto layout = buildGridLayout(gridColumnCount(width, 176), true, items, width);
    EXPECT_EQ(layout->columns(), 1);
    EXPECT_EQ(layout->tileExtent(), 0.0);
    EXPECT_TRUE(layout->itemsInRect(-100, -100, 100, 1000).empty());
  }
}

TEST(GridLayout, SevenItemsOfOneDayInThreeColumns) {
  const IndexItemList items = itemsOn({QDate(2024, 3, 7)}, {7});
  struct Case {
    bool grouped;
    std::vector<double> offsets;
    std::vector<GridEntry> entries;
  };
  const std::int32_t day = std::int32_t(*items[0].dayNumber());
  const Case cases[] = {
      {true,
       {0, 44, 146, 248, 350},
       {{true, day, 0, 7}, {false, day, 0, 3}, {false, day, 3, 3}, {false, day, 6, 1}}},
      {false, {0, 102, 204, 306}, {{false, day, 0, 3}, {false, day, 3, 3}, {false, day, 6, 1}}},
  };
  for (const Case& c : cases) {
    const auto layout = buildGridLayout(3, c.grouped, items, 304);  // tiles of 100
    EXPECT_EQ(layout->tileExtent(), 100.0);
    EXPECT_EQ(offsetsOf(*layout), c.offsets) << c.grouped;
    EXPECT_EQ(entriesOf(*layout), c.entries) << c.grouped;
    EXPECT_EQ(layout->monthAnchors(), (std::vector<TimelineMonth>{{2024, 3, 0.0}}));
    EXPECT_EQ(layout->headerRows(),
              c.grouped ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{});
    const int firstRow = c.grouped ? 1 : 0;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(layout->rowOfItem(i), firstRow + i / 3) << i;
  }
  const auto grouped = buildGridLayout(3, true, items, 304);
  EXPECT_EQ(grouped->entry(0).dayKey(), QStringLiteral("2024-03-07"));
  EXPECT_EQ(grouped->entry(0).date(), QDateTime(QDate(2024, 3, 7), QTime(0, 0)));
}

TEST(GridLayout, MonthsAndDaysMakeAnchorsAndHeaders) {
  // 31 January, 1 February, 31 January again (a split day), 9 March 1999.
  const IndexItemList items = itemsOn(
      {QDate(2025, 1, 31), QDate(2025, 2, 1), QDate(2025, 1, 31), QDate(1999, 3, 9)}, {2, 4, 1, 1});
  const auto layout = buildGridLayout(3, true, items, 304);
  ASSERT_EQ(layout->headerRows(), (std::vector<std::int32_t>{0, 2, 5, 7}));
  EXPECT_EQ(layout->entry(0).dayKey(), QStringLiteral("2025-01-31"));
  EXPECT_EQ(layout->entry(5).dayKey(), QStringLiteral("2025-01-31"));
  EXPECT_EQ(layout->entry(5).firstIndex, 6);
  EXPECT_EQ(layout->entry(7).dayKey(), QStringLiteral("1999-03-09"));
  EXPECT_EQ(layout->monthAnchors(), (std::vector<TimelineMonth>{{2025, 1, 0.0},
                                                                {2025, 2, layout->offset(2)},
                                                                {2025, 1, layout->offset(5)},
                                                                {1999, 3, layout->offset(7)}}));
  EXPECT_EQ(layout->offset(2), 44.0 + 102);
}

TEST(GridLayout, OffsetsHitsAndGaps) {
  const IndexItemList items = itemsOn({QDate(2024, 3, 7), QDate(2024, 3, 6)}, {7, 2});
  const auto layout = buildGridLayout(3, true, items, 304);  // rows: H 0, 1, 2, 3, H 4, 5
  // Boundaries belong to the lower row; the total extent to the last row.
  for (int k = 0; k < layout->entryCount(); ++k)
    EXPECT_EQ(layout->rowAtOffset(layout->offset(k)), k);
  EXPECT_EQ(layout->rowAtOffset(layout->totalExtent()), layout->entryCount() - 1);
  EXPECT_EQ(layout->rowAtOffset(-5), 0);
  EXPECT_EQ(layout->columnAt(-1), 0);
  EXPECT_EQ(layout->columnAt(303.5), 2);

  struct Hit {
    double x, y;
    std::optional<int> cell, tile;
  };
  const Hit hits[] = {
      {10, 10, {}, {}},    // a header
      {10, 50, 0, 0},      // first tile
      {101, 50, 0, {}},    // the gap right of tile 0: its cell, not its tile
      {150, 145, 1, {}},   // the gap under row 1
      {150, 147, 4, 4},    // row 2, column 1
      {110, 260, {}, {}},  // after the short row's only tile
      {10, 260, 6, 6},     // the short row's tile
      {304, 50, {}, {}},   // x at the width
      {10, layout->totalExtent(), {}, {}},
      {10, -1, {}, {}},
  };
  for (const Hit& h : hits) {
    EXPECT_EQ(layout->itemAt(h.x, h.y), h.cell) << h.x << "," << h.y;
    EXPECT_EQ(layout->tileAt(h.x, h.y), h.tile) << h.x << "," << h.y;
  }
  // Anchoring: a header gives its section's first item, a row its first item.
  EXPECT_EQ(layout->itemAtOffset(-3), 0);
  EXPECT_EQ(layout->itemAtOffset(10), 0);
  EXPECT_EQ(layout->itemAtOffset(150), 3);
  EXPECT_EQ(layout->itemAtOffset(layout->offset(4) + 1), 7);
  EXPECT_EQ(layout->itemAtOffset(1e9), 8);
  // A rectangle wholly inside a gap selects nothing; one over two rows takes both.
  EXPECT_TRUE(layout->itemsInRect(100.5, 50, 101.5, 60).empty());
  EXPECT_EQ(layout->itemsInRect(90, 100, 110, 150), (std::vector<int>{0, 1, 3, 4}));
}

// Random days and 1 to 12 columns: the rubber band's query equals a scan of every tile, each
// item's row holds it, and a layout extended page by page equals one built at once.
TEST(GridLayout, RandomListsAgreeWithScansAndFullBuilds) {
  std::mt19937 random(41);
  for (int round = 0; round < 60; ++round) {
    const int columns = 1 + int(random() % 12);
    const bool grouped = random() % 4 != 0;
    const double width = columns * 60.0 + double(random() % 80);
    std::vector<MediaEntry> items = generated::generatedItems(
        1 + random() % 400, 1 + int(random() % 40), local(2024, 6, 30), unsigned(random()));

    // Pages of a load: each list goes on from the one before, sharing its runs.
    IndexItemList list;
    std::shared_ptr<const DaySections> sections;
    std::shared_ptr<const GridLayout> layout;
    std::size_t at = 0;
    while (at < items.size()) {
      const std::size_t page = std::min(items.size() - at, std::size_t(1 + random() % 90));
      const IndexItemList longer = list.merged(
          std::vector<MediaEntry>(items.begin() + long(at), items.begin() + long(at + page)));
      ASSERT_TRUE(longer.startsWith(list));
      if (!layout) {
        sections = grouped ? DaySections::of(longer) : DaySections::whole(longer);
        layout = buildGridLayout(columns, grouped, sections, width);
      } else {
        sections = sections->extended(longer);
        layout = extendGridLayout(*layout, sections);
      }
      list = longer;
      at += page;
    }
    const auto full = buildGridLayout(columns, grouped, list, width);
    expectSameLayout(*layout, *full);

    const std::vector<Tile> tiles = tilesOf(*full);
    ASSERT_EQ(int(tiles.size()), full->itemCount());
    for (const Tile& t : tiles) {
      const int row = full->rowOfItem(t.item);
      ASSERT_FALSE(full->isHeader(row));
      ASSERT_EQ(full->offset(row), t.top);
      ASSERT_EQ(full->tileAt(t.left + 1, t.top + 1), t.item);
    }
    for (int probe = 0; probe < 40; ++probe) {
      const double extent = full->totalExtent();
      double x0 = std::uniform_real_distribution<double>(-30, width + 30)(random);
      double x1 = std::uniform_real_distribution<double>(-30, width + 30)(random);
      double y0 = std::uniform_real_distribution<double>(-30, extent + 30)(random);
      double y1 = y0 + std::uniform_real_distribution<double>(0, 400)(random);
      if (x0 > x1) std::swap(x0, x1);
      std::vector<int> scan;
      const double te = full->tileExtent();
      for (const Tile& t : tiles) {
        if (x1 >= t.left && x0 <= t.left + te && y1 >= t.top && y0 <= t.top + te) {
          scan.push_back(t.item);
        }
      }
      if (te <= 0 || x0 > width) scan.clear();
      ASSERT_EQ(full->itemsInRect(x0, y0, x1, y1), scan)
          << columns << " columns, rect " << x0 << "," << y0 << " " << x1 << "," << y1;
    }
  }
}

// A million items over ten years: every row is found at its own offset, every item in its row,
// and the anchors run month by month.
TEST(GridLayout, AMillionItemsOverTenYears) {
  const IndexItemList list = generated::generatedList(1'000'000, 3650, local(2026, 12, 1));
  const auto layout = buildGridLayout(gridColumnCount(2532, 176), true, list, 2532);
  EXPECT_EQ(layout->itemCount(), 1'000'000);
  EXPECT_GE(layout->monthAnchors().size(), 118u);
  for (int row = 0; row < layout->entryCount(); ++row) {
    ASSERT_EQ(layout->rowAtOffset(layout->offset(row) + 0.5), row);
    const GridEntry e = layout->entry(row);
    if (!e.header) {
      ASSERT_EQ(layout->rowOfItem(e.firstIndex + e.count - 1), row);
    }
  }
  const auto& anchors = layout->monthAnchors();
  for (std::size_t i = 1; i < anchors.size(); ++i) {
    ASSERT_LT(anchors[i].year * 12 + anchors[i].month,
              anchors[i - 1].year * 12 + anchors[i - 1].month);
    ASSERT_GT(anchors[i].offset, anchors[i - 1].offset);
  }
}

// The day an item carries is the local date its taken time shows, across the zone's changes
// (run under a zone whose summer time began at midnight) and outside the range it keeps.
TEST(ItemDay, IsTheLocalDateOfTheTakenTime) {
  std::mt19937_64 random(7);
  std::vector<qint64> instants;
  for (int i = 0; i < 20000; ++i) {
    instants.push_back(
        std::uniform_int_distribution<qint64>(-2'000'000'000'000LL, 2'100'000'000'000LL)(random));
  }
  // Around the start and end of summer time in 2018/2019 at São Paulo, minute by minute.
  for (qint64 base : {QDateTime(QDate(2018, 11, 4), QTime(0, 0)).toMSecsSinceEpoch(),
                      QDateTime(QDate(2019, 2, 16), QTime(23, 0)).toMSecsSinceEpoch()}) {
    for (qint64 m = -180; m <= 180; ++m) instants.push_back(base + m * 60'000);
  }
  instants.push_back(QDateTime(QDate(1850, 5, 1), QTime(10, 0)).toMSecsSinceEpoch());
  instants.push_back(QDateTime(QDate(2090, 5, 1), QTime(10, 0)).toMSecsSinceEpoch());
  for (qint64 ms : instants) {
    const MediaEntry item = itemAt(1, QDateTime::fromMSecsSinceEpoch(ms));
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms).date();
    ASSERT_EQ(item.dayNumber(), date.toJulianDay() - 2440588) << ms;
    ASSERT_EQ(item.dayKey(), date.toString(QStringLiteral("yyyy-MM-dd"))) << ms;
  }
  EXPECT_FALSE(MediaEntry().dayNumber());
  EXPECT_TRUE(MediaEntry().dayKey().isEmpty());
}
