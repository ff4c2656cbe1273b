#include "app/library/index_item_list.h"
#include "app/library/library_index_lookups.h"
#include "app/library/media_entry.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

using namespace vellora::library;

namespace {

MediaEntry item(const QString& key, qint64 seconds) {
  MediaEntry::Fields f;
  f.key = key;
  f.takenTime = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
  f.name = key.right(6) + QStringLiteral(".jpg");
  return MediaEntry(f);
}

// Library ids, and now and then a key kept as text (a cloud record's), so that both kinds
// of key are followed.
QString newKey(std::mt19937& random, int n) {
  if (random() % 10 == 0) return QStringLiteral("c:cloud-%1").arg(n);
  return QStringLiteral("f:%1%2")
      .arg(quint64(random()) << 32 | random(), 16, 16, QLatin1Char('0'))
      .arg(quint64(random()) << 32 | random(), 16, 16, QLatin1Char('0'));
}

// Few distinct seconds, so that long runs of items share one and sort by key.
qint64 newTime(std::mt19937& random) {
  return 1'600'000'000 + qint64(random() % 300);
}

void expectPositions(const KeyPositions& keys, const IndexItemList& items,
                     const QSet<QString>& absent) {
  ASSERT_EQ(keys.size(), items.size());
  std::size_t i = 0;
  for (const MediaEntry& entry : items) {
    const std::optional<std::size_t> at = keys.find(ItemKey::of(entry.key()), items);
    ASSERT_TRUE(at.has_value()) << entry.key().toStdString();
    ASSERT_EQ(*at, i) << entry.key().toStdString();
    ++i;
  }
  for (const QString& key : absent) {
    ASSERT_FALSE(keys.find(ItemKey::of(key), items).has_value()) << key.toStdString();
  }
}

}  // namespace

// A key table that follows changes (items removed, rewritten with another time, added),
// and now and then goes on from a full table built some changes earlier, finds every item
// at its position in the list and none of the items taken out, as a table built afresh does.
TEST(KeyPositions, FollowingChangesFindsWhatAFreshTableFinds) {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);

  int made = 0;
  std::vector<MediaEntry> start;
  for (; made < 1500; ++made) start.push_back(item(newKey(random, made), newTime(random)));
  sortNewestFirst(start);
  IndexItemList list(start);
  KeyPositions keys = KeyPositions::of(list);
  std::map<QString, qint64> listed;
  for (const MediaEntry& e : start) listed[e.key()] = *e.takenMs() / 1000;
  QSet<QString> gone;

  // A table built at some round, and the keys changed since its list.
  std::optional<KeyPositions::Rebase> rebuilt;

  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    QStringList touched;
    std::vector<MediaEntry> rows;
    const int changes = 1 + int(random() % (round % 7 == 6 ? 400 : 30));
    for (int c = 0; c < changes; ++c) {
      const unsigned kind = random() % 4;
      if (kind == 0 || listed.empty()) {  // new
        const QString key = newKey(random, made++);
        touched << key;
        rows.push_back(item(key, newTime(random)));
      } else {
        auto it = listed.begin();
        std::advance(it, long(random() % listed.size()));
        if (touched.contains(it->first)) continue;
        touched << it->first;
        if (kind == 1) {  // taken out
          gone.insert(it->first);
        } else if (kind == 2) {  // read again as it was
          rows.push_back(item(it->first, it->second));
        } else {  // read again with another time
          rows.push_back(item(it->first, newTime(random)));
        }
      }
    }
    sortNewestFirst(rows);
    std::vector<std::size_t> positions;
    std::vector<ItemKey> touchedKeys;
    for (const QString& key : touched) {
      touchedKeys.push_back(ItemKey::of(key));
      if (const auto at = keys.find(touchedKeys.back(), list)) positions.push_back(*at);
    }
    std::sort(positions.begin(), positions.end());
    const IndexItemList next = list.withoutPositions(positions).merged(rows);

    // The rebuilt table's keys changed since are those up to this change's list.
    const bool goOnFromRebuilt = rebuilt && random() % 3 == 0;
    const KeyPositions followed =
        keys.followed(list, touchedKeys, rows, goOnFromRebuilt ? &*rebuilt : nullptr);
    if (goOnFromRebuilt) {
      rebuilt.reset();
    } else if (rebuilt) {
      rebuilt->changedSince.insert(rebuilt->changedSince.end(), touchedKeys.begin(),
                                   touchedKeys.end());
    }

    for (const QString& key : touched) listed.erase(key);
    for (const MediaEntry& row : rows) {
      listed[row.key()] = *row.takenMs() / 1000;
      gone.remove(row.key());
    }
    list = next;
    keys = followed;
    ASSERT_NO_FATAL_FAILURE(expectPositions(keys, list, gone));
    ASSERT_EQ(list.size(), listed.size());

    if (!rebuilt && random() % 4 == 0)
      rebuilt.emplace(KeyPositions::Rebase{KeyPositions::of(list), {}});
  }
}

// A list rewritten in place is cut into runs no longer than the limit, and reads as the
// same items in the same order.
TEST(IndexItemList, RewrittenRunsAreCutAndKeepTheirOrder) {
  std::vector<MediaEntry> items;
  for (int i = 0; i < 3000; ++i) {
    items.push_back(item(QStringLiteral("f:%1").arg(i, 32, 10, QLatin1Char('0')), 1'000'000 - i));
  }
  const IndexItemList whole(items);
  std::vector<MediaEntry> added{
      item(QStringLiteral("f:%1").arg(99999, 32, 10, QLatin1Char('0')), 1'000'000 - 1500)};
  const IndexItemList changed = whole.withoutPositions({10, 2999}).merged(added);
  std::vector<MediaEntry> expected = items;
  expected.erase(expected.begin() + 2999);
  expected.erase(expected.begin() + 10);
  expected.insert(expected.begin() + 1499, added.front());
  ASSERT_EQ(changed.toVector(), expected);
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(changed[i], expected[i]) << i;
}

// A filter over a list made of pages keeps the items in order and positions, and shares the
// pages it keeps whole with the list it came from.
TEST(IndexItemList, FilteredSharesWholeRunsAndGathersTheRest) {
  std::vector<MediaEntry> all;
  IndexItemList list;
  for (int page = 0; page < 20; ++page) {
    std::vector<MediaEntry> items;
    for (int i = 0; i < 100; ++i) {
      const int n = page * 100 + i;
      items.push_back(item(QStringLiteral("f:%1").arg(n, 32, 10, QLatin1Char('0')), 1'000'000 - n));
    }
    all.insert(all.end(), items.begin(), items.end());
    list = list.merged(items);
  }
  const auto number = [](const MediaEntry& e) { return e.key().mid(2).toInt(); };

  struct Case {
    const char* name;
    std::function<bool(int)> keep;
  };
  const std::vector<Case> cases{
      {"all", [](int) { return true; }},
      {"none", [](int) { return false; }},
      {"every 7th", [](int n) { return n % 7 == 0; }},
      {"first page and one more", [](int n) { return n < 100 || n == 1500; }},
      {"all but one", [](int n) { return n != 1999; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MediaEntry> expected;
    for (const MediaEntry& e : all) {
      if (c.keep(number(e))) expected.push_back(e);
    }
    const IndexItemList kept =
        list.filtered([&](const MediaEntry& e) { return c.keep(number(e)); });
    ASSERT_EQ(kept.toVector(), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(kept[i], expected[i]) << i;
  }
  // Runs are shared, not copied: two filters that keep the first page start alike.
  const IndexItemList firstPage =
      list.filtered([&](const MediaEntry& e) { return number(e) < 100; });
  EXPECT_TRUE(list.startsWith(firstPage));
  EXPECT_TRUE(
      list.filtered([&](const MediaEntry& e) { return number(e) != 1500; }).startsWith(firstPage));
}

// The tables take a key's slot from the low bits of its hash. Ids that differ only in their
// last bytes (counted, not random) still spread over those bits, rather than all landing
// on one slot and making every lookup walk the whole table.
TEST(ItemKey, CountedIdsSpreadOverTheLowBitsOfTheirHash) {
  struct Case {
    const char* name;
    std::function<QString(int)> key;
  };
  const std::vector<Case> cases{
      {"counted in the last digits",
       [](int n) { return QStringLiteral("f:%1").arg(n, 32, 16, QLatin1Char('0')); }},
      {"counted in the first digits",
       [](int n) {
         return QStringLiteral("f:%1").arg(n, 4, 16, QLatin1Char('0')).leftJustified(34, u'0');
       }},
  };
  constexpr int kIds = 4096;
  for (const Case& c : cases) {
    QSet<std::size_t> usedSlots;
    for (int n = 0; n < kIds; ++n) usedSlots.insert(ItemKey::of(c.key(n)).hash & (kIds * 2 - 1));
    // Random usedSlots fill about 79 % of twice as many places; a collapsed hash fills one.
    EXPECT_GT(usedSlots.size(), kIds * 7 / 10) << c.name;
  }
}
