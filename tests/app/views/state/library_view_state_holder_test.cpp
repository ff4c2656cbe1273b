// The section state holder over sources the test drives: what each event does to the state,
// which feeds it reads, and how it fails and retries.

#include "app/views/state/library_view_state_holder.h"
#include "app/core/log.h"
#include "app/views/state/section_sources_set.h"
#include "tests/app/views/data/timeline_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace vellora;
using library::IndexItemList;
using vellora::testing::spinUntil;
using views::LibrarySection;
using views::LibraryViewState;
using views::SectionKind;
using views::TimelineFilter;
using views::TimelineKind;
using views::TimelineOrder;

namespace {

// Every feed answers the values the test publishes; each call is written down, and a feed
// asked while `failing` is set first hands its listener an error.
class FakeSources final : public views::SectionSources {
 public:
  // Written when a feed is asked for, whether or not it is listened to. The order of the entries
  // is the order in which the holder asked.
  mutable QStringList calls;
  bool failing = false;
  // Shared by the timeline, collection, hidden, folder and day feeds. A publish reaches whichever
  // of them is listened to, so only `calls` tells which source the holder chose.
  core::Publisher<views::SectionContents> contents;
  core::Publisher<views::KeyedItemsView> counts;
  core::Publisher<views::AlbumContents> albums;
  core::Publisher<IndexItemList> trash;

  views::Feed<views::SectionContents> timeline(const TimelineFilter& f) const override {
    return feed(QStringLiteral("timeline ") + core::enumName(f.kind), contents);
  }
  views::Feed<views::SectionContents> collection(views::GalleryCollection c) const override {
    return feed(QStringLiteral("collection ") + core::enumName(c), contents);
  }
  views::Feed<views::SectionContents> hidden() const override {
    return feed(QStringLiteral("hidden"), contents);
  }
  views::Feed<views::SectionContents> folder(const QString& id) const override {
    return feed(QStringLiteral("folder ") + id, contents);
  }
  views::Feed<views::SectionContents> dayItems(const QString& day) const override {
    return feed(QStringLiteral("day ") + day, contents);
  }
  views::Feed<views::KeyedItemsView> dayCounts() const override {
    return feed(QStringLiteral("counts"), counts);
  }
  views::Feed<views::AlbumContents> album(qint64 id) const override {
    return feed(QStringLiteral("album %1").arg(id), albums);
  }
  views::Feed<IndexItemList> cloudTrash() const override {
    return feed(QStringLiteral("trash"), trash);
  }

 private:
  template <typename T>
  views::Feed<T> feed(const QString& call, const core::Publisher<T>& publisher) const {
    calls << call;
    // Copied when the feed is made: changing `failing` later affects the next feed, not one
    // already handed out. The listener stays subscribed after the error, so later values still
    // reach it.
    const bool fail = failing;
    auto stream = publisher.stream();
    return views::Feed<T>([fail, stream](typename views::Feed<T>::Sink sink) {
      if (fail) sink->error(std::make_exception_ptr(std::runtime_error("unreadable")));
      return stream.listen([sink](const T& v) { sink->value(v); });
    });
  }
};

// Keeps the numbers in the given order, which the order tests rely on, and gives every item the
// same kind.
IndexItemList itemsOf(std::initializer_list<int> numbers,
                      library::MediaKind kind = library::MediaKind::image) {
  std::vector<library::MediaEntry> out;
  for (int n : numbers) out.push_back(vellora::testing::localItem(n, kind));
  return IndexItemList(std::move(out));
}

// Reads the items through their index, so the keys come in the order the state shows them. The
// overload below builds the expected keys from bare numbers.
QStringList keysOf(const views::SectionItems& items) {
  QStringList keys;
  for (std::size_t i = 0; i < items.size(); ++i) keys << items[i].key();
  return keys;
}

QStringList keysOf(std::initializer_list<int> numbers) {
  QStringList keys;
  for (int n : numbers) keys << vellora::testing::localKey(n);
  return keys;
}

// The time of day is set so that tests can pick the same date at another hour.
const QDateTime kNow(QDate(2024, 5, 10), QTime(15, 30));

// The holder refers to the sources, so they are declared first and outlive it. The subscription
// comes last and is dropped before the counter it writes to.
struct Rig {
  FakeSources sources;
  views::LibraryViewStateHolder holder{sources};
  int published = 0;
  core::Subscription counting =
      holder.states().listen([this](const LibraryViewState&) { ++published; });

  const LibraryViewState& state() const { return holder.state(); }
  void open(LibrarySection section, bool locked = false,
            TimelineOrder order = TimelineOrder::newestFirst) {
    holder.add(views::SectionOpened{section, order, locked, kNow});
  }
  // `loaded` says whether the source has finished its read. With false the items are still shown,
  // but the state is not `complete`.
  void arrive(IndexItemList items, bool loaded = true) {
    sources.contents.publish({std::move(items), {}, loaded});
  }
};

}  // namespace

TEST(LibraryViewStateHolder, HiddenOpensLockedWithoutReadingAndClearsAtOnceWhenLockedAgain) {
  Rig rig;
  // A locked section counts as loaded although nothing was read, so it doesn't look as if it were
  // waiting for items.
  rig.open(LibrarySection::of(SectionKind::hidden), /*locked=*/true);
  EXPECT_TRUE(rig.state().locked);
  EXPECT_TRUE(rig.state().loaded);
  EXPECT_TRUE(rig.state().items.empty());
  EXPECT_TRUE(rig.sources.calls.isEmpty());

  // Unlocking is what starts the read; `loaded` goes back to false until the first contents
  // arrive.
  rig.holder.add(views::SectionLockChanged{false});
  EXPECT_EQ(rig.sources.calls, QStringList{"hidden"});
  EXPECT_FALSE(rig.state().locked);
  EXPECT_FALSE(rig.state().loaded);
  rig.arrive(itemsOf({1, 2}));
  EXPECT_EQ(keysOf(rig.state().items), keysOf({1, 2}));
  EXPECT_TRUE(rig.state().loaded);

  rig.holder.add(views::SectionLockChanged{true});
  EXPECT_TRUE(rig.state().locked);
  EXPECT_TRUE(rig.state().items.empty());
  rig.arrive(itemsOf({3}));  // no subscription while locked
  EXPECT_TRUE(rig.state().items.empty());
  // Still the single read from the unlocking: locking again asks for nothing.
  EXPECT_EQ(rig.sources.calls, QStringList{"hidden"});
}

TEST(LibraryViewStateHolder, TheCalendarIgnoresTheFilterAndAReselectedDay) {
  Rig rig;
  rig.open(LibrarySection::of(SectionKind::calendar));
  // The calendar reads two feeds, the items of the opening day and the counts per day.
  EXPECT_EQ(rig.sources.calls, (QStringList{"day 2024-05-10", "counts"}));
  EXPECT_EQ(rig.state().openedOn, QDate(2024, 5, 10));
  rig.sources.counts.publish({{{QStringLiteral("2024-05-10"), 2}}, true});
  EXPECT_EQ(rig.state().dayCounts.value(QStringLiteral("2024-05-10")), 2);
  rig.arrive(itemsOf({1, 2}));

  const TimelineFilter videos = TimelineFilter{}.copyWith(TimelineKind::videos);
  // The filter is stored but not applied. Items 1 and 2 are images and remain under a videos
  // filter, and no feed is asked for again, so there are still 2 calls.
  rig.holder.add(views::FilterChanged{videos});
  EXPECT_EQ(rig.state().filter, videos);
  EXPECT_EQ(keysOf(rig.state().items), keysOf({1, 2}));
  EXPECT_EQ(rig.sources.calls.size(), 2);

  const int before = rig.published;
  // The same date at 09:00 instead of 15:30: only the date is compared, so nothing is published.
  rig.holder.add(views::DaySelected{QDateTime(QDate(2024, 5, 10), QTime(9, 0))});
  EXPECT_EQ(rig.published, before);

  // Another date empties the list at once, so the old day's items don't stand under the new one,
  // and both feeds are asked for again.
  rig.holder.add(views::DaySelected{QDateTime(QDate(2024, 5, 3), QTime(9, 0))});
  EXPECT_EQ(rig.state().selectedDay, QDate(2024, 5, 3));
  EXPECT_EQ(rig.state().visibleMonth, QDate(2024, 5, 3));
  EXPECT_TRUE(rig.state().items.empty());
  EXPECT_FALSE(rig.state().loaded);
  EXPECT_EQ(rig.sources.calls.mid(2), (QStringList{"day 2024-05-03", "counts"}));

  // Showing a month moves neither the selection nor the date given: the 20th is kept and not
  // turned into the first of the month.
  rig.holder.add(views::MonthShown{QDateTime(QDate(2024, 4, 20), QTime(1, 0))});
  EXPECT_EQ(rig.state().visibleMonth, QDate(2024, 4, 20));
  EXPECT_EQ(rig.state().selectedDay, QDate(2024, 5, 3));
}

TEST(LibraryViewStateHolder, AnOrderChangeReadsTheHeldListTheOtherWayWithoutANewRead) {
  Rig rig;
  rig.open(LibrarySection::of(SectionKind::favourites));
  rig.arrive(itemsOf({1, 2, 3}));
  const views::SectionItems newest = rig.state().items;

  rig.holder.add(views::OrderChanged{TimelineOrder::oldestFirst});
  EXPECT_EQ(keysOf(rig.state().items), keysOf({3, 2, 1}));
  // Comparing addresses proves that no item was copied: the first one shown is the last element of
  // the earlier list.
  EXPECT_EQ(&rig.state().items[0], &newest[2]);  // the same items, read from the end
  // Each reading direction has its own identity, so a reversed list is told apart from the
  // original even though they share items. Going back to newest first restores the earlier
  // identity.
  EXPECT_NE(rig.state().items.identity(), newest.identity());
  rig.holder.add(views::OrderChanged{TimelineOrder::newestFirst});
  EXPECT_EQ(rig.state().items.identity(), newest.identity());
  EXPECT_EQ(rig.sources.calls, QStringList{"collection favorites"});

  // New items come in the order in force.
  rig.holder.add(views::OrderChanged{TimelineOrder::oldestFirst});
  rig.arrive(itemsOf({4, 5}));
  EXPECT_EQ(keysOf(rig.state().items), keysOf({5, 4}));
}

TEST(LibraryViewStateHolder, TheCloudTrashIsNeverReversedAndHasNoFavourites) {
  Rig rig;
  // Opened with oldest first on purpose: for other sections that order would turn 1, 2 into 2, 1.
  rig.open(LibrarySection::of(SectionKind::cloudTrash), false, TimelineOrder::oldestFirst);
  rig.sources.trash.publish(itemsOf({1, 2}));
  EXPECT_EQ(keysOf(rig.state().items), keysOf({1, 2}));
  EXPECT_TRUE(rig.state().complete);

  // The kind is left alone and only the second argument is set, which restricts the list to
  // favourites. Nothing in the cloud trash passes, so three published items give an empty list.
  rig.holder.add(views::FilterChanged{TimelineFilter{}.copyWith({}, true)});
  rig.sources.trash.publish(itemsOf({1, 2, 3}));
  ASSERT_TRUE(spinUntil([&] { return rig.state().loaded && rig.state().complete; }));
  // Filtered results may land after publish() has returned, so the test waits for them instead of
  // reading the state at once.
  ASSERT_TRUE(spinUntil([&] { return rig.state().items.empty(); }));
}

TEST(LibraryViewStateHolder, AFilterOutsideTheTimelineNarrowsWhatTheSourceGives) {
  Rig rig;
  rig.open(LibrarySection::folder(QStringLiteral("root/trip")));
  // The folder feed takes no filter, so the second call is the same as the first and the holder
  // narrows the contents itself: of 1, 2 and 3 only the videos 1 and 3 remain.
  rig.holder.add(views::FilterChanged{TimelineFilter{}.copyWith(TimelineKind::videos)});
  EXPECT_EQ(rig.sources.calls, (QStringList{"folder root/trip", "folder root/trip"}));
  std::vector<library::MediaEntry> mixed = {
      vellora::testing::localItem(1, library::MediaKind::video), vellora::testing::localItem(2),
      vellora::testing::localItem(3, library::MediaKind::video)};
  rig.arrive(IndexItemList(mixed));
  ASSERT_TRUE(spinUntil([&] { return rig.state().loaded; }));
  EXPECT_EQ(keysOf(rig.state().items), keysOf({1, 3}));

  // The timeline hands the filter to its source, which applies it there.
  Rig timeline;
  timeline.open(LibrarySection::of(SectionKind::timeline));
  timeline.holder.add(views::FilterChanged{TimelineFilter{}.copyWith(TimelineKind::videos)});
  EXPECT_EQ(timeline.sources.calls, (QStringList{"timeline all", "timeline videos"}));
  // These are images under a videos filter, yet they are shown: the holder trusts the timeline
  // source to have filtered and doesn't narrow its contents again.
  timeline.arrive(itemsOf({1, 2}));
  EXPECT_EQ(keysOf(timeline.state().items), keysOf({1, 2}));
}

TEST(LibraryViewStateHolder, AFailingSourceIsLoggedOnceAndRetriedAndItsLaterValuesStillCome) {
  QStringList lines;
  // The sink writes to `lines`, so it must be replaced before that list goes away. The rig has its
  // own block to be destroyed while the sink is still in place, and the checks inside are EXPECTs,
  // which don't leave the test before the sink is restored.
  const core::LogSink before = core::setLogSink([&](const QString& l) { lines << l; });
  {
    Rig rig;
    rig.sources.failing = true;
    rig.open(LibrarySection::of(SectionKind::videos));
    // A failure also ends the loading, so the section shows an error instead of waiting on.
    EXPECT_TRUE(rig.state().failed);
    EXPECT_TRUE(rig.state().loaded);
    EXPECT_EQ(lines, QStringList{"seção: falha ao ler os itens: runtime_error"});

    // Must be cleared before the retry, because the new feed copies the flag when it is asked for.
    rig.sources.failing = false;
    rig.holder.add(views::RetryRequested{});
    EXPECT_FALSE(rig.state().failed);
    EXPECT_FALSE(rig.state().loaded);
    EXPECT_EQ(rig.sources.calls.size(), 2);
    rig.arrive(itemsOf({7}), /*loaded=*/false);
    EXPECT_EQ(keysOf(rig.state().items), keysOf({7}));
    EXPECT_TRUE(rig.state().loaded);
    EXPECT_FALSE(rig.state().complete);

    // After close, errors are only logged.
    rig.sources.failing = true;
    // The error is handed over as soon as the new feed is listened to, so this retry accounts for
    // the second line counted at the end.
    rig.holder.add(views::RetryRequested{});
    rig.holder.close();
    const LibraryViewState closed = rig.state();
    rig.arrive(itemsOf({8}));
    EXPECT_EQ(rig.state(), closed);
  }
  core::setLogSink(before);
  EXPECT_EQ(lines.size(), 2);
}

TEST(LibraryViewStateHolder, AnAlbumDeletedWhileOpenIsMissing) {
  Rig rig;
  rig.open(LibrarySection::album(4));
  EXPECT_EQ(rig.sources.calls, QStringList{"album 4"});
  views::AlbumSummary summary;
  summary.id = 4;
  summary.name = QStringLiteral("Trip");
  summary.itemCount = 2;
  rig.sources.albums.publish({summary, itemsOf({1, 2}), {}});
  EXPECT_EQ(rig.state().album, summary);
  EXPECT_FALSE(rig.state().albumMissing);
  EXPECT_TRUE(rig.state().complete);

  // An album feed without a summary means that the album is gone. The state drops the old summary
  // and items and sets `albumMissing`, rather than keeping what was last shown.
  rig.sources.albums.publish({std::nullopt, {}, {}});
  EXPECT_TRUE(rig.state().albumMissing);
  EXPECT_EQ(rig.state().album, std::nullopt);
  EXPECT_TRUE(rig.state().items.empty());
}
