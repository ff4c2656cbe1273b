// Keyboard moves and range selection over a 1,000,000-item grid.
// - targetIndex for Up, Down and Page Down after the one row-position build, next to finding the
//   row by a linear scan of the layout's entries. Target: under 1 us per move.
// - selectRange of every key (Shift+End from the first item) next to building the same QSet
//   directly. Target: at most 1.5 times the direct build.
//   build/bin/grid_keys_bench [moves]
#include "app/kit/mg/grid_navigation.h"
#include "app/kit/mg/selection_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace vellora::kit;

namespace {

constexpr std::int32_t kItems = 1'000'000;
constexpr int kColumns = 6;

// Days of 1 to 40 items under day headers, rows of kColumns, tiles of 176 px.
std::shared_ptr<const GridLayout> bigLayout() {
  auto layout = std::make_shared<GridLayout>();
  layout->tileExtent = 176;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> daySize(1, 40);
  double y = 0;
  std::int32_t item = 0;
  while (item < kItems) {
    const std::int32_t day = std::min(daySize(random), kItems - item);
    layout->entries.push_back({GridLayoutEntry::Kind::header, item, day});
    layout->offsets.push_back(y);
    y += 44;
    for (std::int32_t first = item; first < item + day; first += kColumns) {
      const std::int32_t n = std::min(kColumns, item + day - first);
      const auto entry = static_cast<std::int32_t>(layout->entries.size());
      layout->entries.push_back({GridLayoutEntry::Kind::row, first, n});
      layout->offsets.push_back(y);
      layout->rowOfItem.insert(layout->rowOfItem.end(), std::size_t(n), entry);
      y += 178;
    }
    item += day;
  }
  layout->offsets.push_back(y);
  return layout;
}

// The row step with the row's ordinal found by counting the rows among the entries from the
// top, as a layout without the row-position list would have to.
qsizetype linearStep(const GridLayout& layout, qsizetype index, int delta) {
  const auto& entries = layout.entries;
  const std::int32_t at = layout.rowOfItem[std::size_t(index)];
  std::vector<std::int32_t> rows;  // positions of the rows, gathered by the scan
  qsizetype ordinal = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].isRow()) continue;
    if (std::int32_t(i) == at) ordinal = qsizetype(rows.size());
    rows.push_back(std::int32_t(i));
  }
  const qsizetype target = std::clamp<qsizetype>(ordinal + delta, 0, qsizetype(rows.size()) - 1);
  if (target == ordinal) return index;
  const GridLayoutEntry& to = entries[std::size_t(rows[std::size_t(target)])];
  return to.firstIndex +
         std::min<qsizetype>(index - entries[std::size_t(at)].firstIndex, to.count - 1);
}

double nsPerMove(QElapsedTimer& clock, int moves) {
  return static_cast<double>(clock.nsecsElapsed()) / moves;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int moves = argc > 1 ? std::max(1000, atoi(argv[1])) : 200'000;
  QTextStream out(stdout);

  const auto layout = bigLayout();
  GridLayoutNavigation navigation(layout);
  QElapsedTimer clock;
  clock.start();
  navigation.rowPositions();
  const double buildMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

  std::mt19937 random(11);
  std::uniform_int_distribution<qsizetype> anyItem(0, kItems - 1);
  std::vector<qsizetype> starts(static_cast<std::size_t>(moves));
  for (auto& s : starts) s = anyItem(random);

  out << "grid: " << kItems << " items, " << layout->entries.size()
      << " entries; row positions built in " << buildMs << " ms\n";
  const struct {
    const char* name;
    MgGridMove move;
    int delta;
  } kinds[] = {{"up", MgGridMove::up, -1},
               {"down", MgGridMove::down, 1},
               {"page down (5 rows)", MgGridMove::pageDown, 5}};
  qsizetype sink = 0;
  for (const auto& k : kinds) {
    clock.restart();
    for (qsizetype s : starts) sink += navigation.targetIndex(s, k.move, 5);
    const double searched = nsPerMove(clock, moves);
    constexpr int kScanned = 200;  // the scan is slow; a few moves tell its cost
    clock.restart();
    for (int i = 0; i < kScanned; ++i) sink += linearStep(*layout, starts[std::size_t(i)], k.delta);
    const double scanned = nsPerMove(clock, kScanned);
    out << k.name << ": targetIndex " << searched << " ns a move, linear scan " << scanned
        << " ns; under 1 us: " << (searched < 1000 ? "yes" : "no") << '\n';
  }

  QList<QString> keys;
  QHash<QString, qsizetype> indexOfKey;
  keys.reserve(kItems);
  indexOfKey.reserve(kItems);
  for (std::int32_t i = 0; i < kItems; ++i) {
    keys.append(QStringLiteral("l:%1").arg(i));
    indexOfKey.insert(keys.back(), i);
  }
  const ItemKeyList items(keys, indexOfKey);
  double direct = 1e300;
  double ranged = 1e300;
  for (int round = 0; round < 4; ++round) {  // the first round is untimed
    clock.restart();
    QSet<QString> set;
    set.reserve(kItems);
    for (const QString& k : keys) set.insert(k);
    const double d = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    sink += set.size();

    SelectionModel model;
    model.selectOnly(keys.front());
    clock.restart();
    model.selectRange(keys.back(), items);
    const double r = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    sink += model.selected().size();
    if (round > 0) {
      direct = std::min(direct, d);
      ranged = std::min(ranged, r);
    }
  }
  out << "selectRange of " << kItems << " keys: " << ranged << " ms, the same QSet built directly "
      << direct << " ms; ratio " << ranged / direct << " (target <= 1.5)\n";
  return sink == 42 ? 1 : 0;
}
