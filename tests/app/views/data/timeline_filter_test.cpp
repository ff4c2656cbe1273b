// The timeline filter over a small list that has every kind, place and mark: each collection
// and restriction keeps exactly the items it names, in order.

#include "app/views/data/timeline_filter.h"
#include "app/views/data/item_keys.h"
#include "tests/app/views/data/timeline_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace vellora;
using library::MediaKind;
using library::MediaOrigin;
using views::GalleryCollection;
using views::ItemKeySet;
using views::TimelineBackup;
using views::TimelineFilter;
using views::TimelineKind;
using views::TimelineWhere;

namespace {

// Runs the timeline filter over seven fixed items and compares what is left by their numbers. The
// table of items is the one source for everything else: keys, entries and the sets of hidden and
// favourite keys are all worked out from it. A result is turned back into item numbers, so an
// expected list reads directly against the table. Items are identified by position, so changing or
// reordering the table changes the expected numbers too.
struct Item {
  MediaKind kind;
  MediaOrigin origin;
  bool hidden;
  bool favorite;
};

// 0..6, newest first.
const std::vector<Item> kItems = {
    {MediaKind::image, MediaOrigin::device, false, true},  // 0
    {MediaKind::video, MediaOrigin::device, false, true},  // 1
    {MediaKind::video, MediaOrigin::device, true, false},  // 2
    {MediaKind::image, MediaOrigin::both, false, false},   // 3
    {MediaKind::video, MediaOrigin::cloud, false, true},   // 4
    {MediaKind::image, MediaOrigin::cloud, true, true},    // 5
    {MediaKind::video, MediaOrigin::both, false, true},    // 6
};

// Only items that exist in the cloud alone have a cloud key. One that is in both places keeps its
// library key.
QString keyOf(int n) {
  return kItems[std::size_t(n)].origin == MediaOrigin::cloud
             ? views::cloudKeyOf(vellora::testing::contentIdOf(n))
             : vellora::testing::localKey(n);
}

library::IndexItemList items() {
  std::vector<library::MediaEntry> out;
  for (int n = 0; n < int(kItems.size()); ++n) {
    // The helper that makes entries is given no origin, so its fields are copied, changed and made
    // into a new entry.
    library::MediaEntry::Fields f =
        vellora::testing::entry(keyOf(n), n, kItems[std::size_t(n)].kind).fields();
    f.origin = kItems[std::size_t(n)].origin;
    out.push_back(library::MediaEntry(f));
  }
  return library::IndexItemList(std::move(out));
}

// The flag to test is passed as a member pointer: &Item::hidden gives the keys of items 2 and 5.
QSet<QString> keysWhere(bool Item::*flag) {
  QSet<QString> keys;
  for (int n = 0; n < int(kItems.size()); ++n) {
    if (kItems[std::size_t(n)].*flag) keys.insert(keyOf(n));
  }
  return keys;
}

// Follows the order of the list given, so comparing numbers also checks that the filter kept the
// order.
std::vector<int> numbers(const library::IndexItemList& list) {
  std::vector<int> out;
  for (const library::MediaEntry& e : list) {
    for (int n = 0; n < int(kItems.size()); ++n) {
      if (e.key() == keyOf(n)) out.push_back(n);
    }
  }
  return out;
}

struct Case {
  const char* name;
  std::optional<GalleryCollection> collection;
  TimelineFilter filter;
  std::vector<int> kept;
};

}  // namespace

TEST(TimelineFilter, EachCollectionAndRestrictionKeepsWhatItNames) {
  const TimelineFilter all;
  // Without a collection the whole timeline is filtered. Item 5 is hidden as well as a favourite
  // and so is missing from the favourites. Being in both places counts as on this computer and as
  // having a copy, which is why 3 and 6 pass either test. With every restriction on, only 6 is
  // left: 1 has no copy and 4 is not on this computer.
  const std::vector<Case> cases = {
      {"default: everything not hidden", std::nullopt, all, {0, 1, 3, 4, 6}},
      {"hidden collection: the hidden items only", GalleryCollection::hidden, all, {2, 5}},
      {"hidden collection ignores the filter",
       GalleryCollection::hidden,
       all.copyWith(TimelineKind::videos, true, TimelineWhere::device),
       {2, 5}},
      {"favourites collection", GalleryCollection::favorites, all, {0, 1, 4, 6}},
      {"videos collection", GalleryCollection::videos, all, {1, 4, 6}},
      {"videos collection over a filter of images",
       GalleryCollection::videos,
       all.copyWith(TimelineKind::images),
       {1, 4, 6}},
      {"photos", std::nullopt, all.copyWith(TimelineKind::images), {0, 3}},
      {"favourite videos", std::nullopt, all.copyWith(TimelineKind::videos, true), {1, 4, 6}},
      {"on this computer", std::nullopt, all.copyWith({}, {}, TimelineWhere::device), {0, 1, 3, 6}},
      {"only in the cloud", std::nullopt, all.copyWith({}, {}, TimelineWhere::cloud), {4}},
      {"with a copy", std::nullopt, all.copyWith({}, {}, {}, TimelineBackup::withCopy), {3, 4, 6}},
      {"without a copy",
       std::nullopt,
       all.copyWith({}, {}, {}, TimelineBackup::withoutCopy),
       {0, 1}},
      {"every restriction at once",
       std::nullopt,
       TimelineFilter{TimelineKind::videos, true, TimelineWhere::device, TimelineBackup::withCopy},
       {6}},
  };
  const library::IndexItemList list = items();
  const ItemKeySet hidden(keysWhere(&Item::hidden));
  const ItemKeySet favorites(keysWhere(&Item::favorite));
  for (const Case& c : cases) {
    EXPECT_EQ(numbers(views::filterItems(list, c.collection, c.filter, hidden, favorites)), c.kept)
        << c.name;
  }
}

TEST(TimelineFilter, TheTimelineNarrowedToFavouriteVideosIsTheVideosSectionNarrowedToFavourites) {
  const library::IndexItemList list = items();
  const QSet<QString> favoriteKeys = keysWhere(&Item::favorite);
  const ItemKeySet hidden(keysWhere(&Item::hidden));
  const ItemKeySet favorites(favoriteKeys);
  const TimelineFilter favouriteVideos = TimelineFilter{}.copyWith(TimelineKind::videos, true);
  // The videos collection has already dropped the hidden items, so the second narrowing is given
  // an empty hidden set. Both ways end with items 1, 4 and 6.
  const library::IndexItemList videos =
      views::filterItems(list, GalleryCollection::videos, {}, hidden, favorites);
  EXPECT_EQ(
      views::filterItems(list, std::nullopt, favouriteVideos, hidden, favorites),
      views::filterItems(videos, std::nullopt, TimelineFilter{}.copyWith({}, true), {}, favorites));
}

TEST(TimelineFilter, NothingToTestSharesTheListAndWhatCannotMatchIsEmpty) {
  const library::IndexItemList list = items();
  // No collection, a default filter and no hidden keys leave nothing to test, so the result may
  // share the items.
  const library::IndexItemList same = views::filterItems(list, std::nullopt, {}, {}, {});
  ASSERT_EQ(same.size(), list.size());
  EXPECT_EQ(&same[0], &list[0]);  // the same items, not a copy

  // A folder lists library items only; the cloud trash has no favourite keys.
  std::vector<library::MediaEntry> folderItems;
  // These three are all on this computer, item 3 in both places, so asking for cloud-only items
  // leaves nothing.
  for (int n : {0, 1, 3}) folderItems.push_back(list[std::size_t(n)]);
  EXPECT_TRUE(views::filterItems(library::IndexItemList(folderItems), std::nullopt,
                                 TimelineFilter{}.copyWith({}, {}, TimelineWhere::cloud), {}, {})
                  .empty());
  // Asking for favourites with an empty favourite set means no match, not a restriction that is
  // skipped.
  EXPECT_TRUE(
      views::filterItems(list, std::nullopt, TimelineFilter{}.copyWith({}, true), {}, {}).empty());
}

TEST(TimelineFilter, CopyWithReplacesOnlyTheGivenFieldsAndTheTextFormNamesTheType) {
  const TimelineFilter f{TimelineKind::images, true, TimelineWhere::cloud,
                         TimelineBackup::withCopy};
  EXPECT_EQ(f.copyWith(std::nullopt), f);
  // An empty argument keeps the field, while false is a value and replaces it. In the same way
  // `all` resets a field, and resetting all four gives the default filter.
  EXPECT_EQ(f.copyWith({}, false),
            (TimelineFilter{TimelineKind::images, false, TimelineWhere::cloud,
                            TimelineBackup::withCopy}));
  EXPECT_EQ(f.copyWith(TimelineKind::all, false, TimelineWhere::all, TimelineBackup::all),
            TimelineFilter{});
  EXPECT_TRUE(TimelineFilter{}.isDefault());
  EXPECT_FALSE(f.isDefault());
  // The type's name is part of the text, so equal value names in different enums stay apart.
  EXPECT_EQ(core::enumText(TimelineWhere::device), QStringLiteral("TimelineWhere.device"));
  EXPECT_EQ(core::enumText(GalleryCollection::hidden), QStringLiteral("GalleryCollection.hidden"));
}
