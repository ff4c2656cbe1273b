// The sidebar's state holder over sources the test drives: what it follows and how often,
// the folder-tree refreshes coalescing, failures keeping the previous values, and close.

#include "app/views/sidebar/sidebar_state_holder.h"
#include "app/views/data/cloud_trash_catalog.h"
#include "app/views/sidebar/sidebar_sources.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/data/fake_cloud_catalog.h"
#include "tests/app/views/data/timeline_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <stdexcept>

using namespace vellora;
namespace vt = vellora::testing;
using library::FolderTree;
using library::RootList;
using views::AlbumMembership;
using views::AlbumSummary;
using views::CloudTrashValue;
using views::SectionCounts;
using views::SidebarState;

namespace {

// Holds coroutines until the test lets them go, one at a time, in the order they came.
class Gate {
 public:
  // The awaiter is never ready, so a co_await on it suspends even when nothing else is queued, and
  // the coroutine stays parked until releaseOne() reaches its handle.
  auto wait() {
    struct Awaiter {
      Gate& gate;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> handle) { gate.waiting_.push_back(handle); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }
  std::size_t waiting() const { return waiting_.size(); }
  // At least one coroutine must be waiting, since front() on an empty deque is undefined. The
  // handle leaves the queue before it is resumed because resume() runs the coroutine right here,
  // and that code may start another computation that queues itself again. After the call,
  // waiting() therefore counts only what is still parked.
  void releaseOne() {
    const std::coroutine_handle<> next = waiting_.front();
    waiting_.pop_front();
    next.resume();
  }

 private:
  std::deque<std::coroutine_handle<>> waiting_;
};

// A feed over a publisher that the test can also fail, and that counts its listeners.
template <typename T>
struct FakeStream {
  core::Publisher<T> values;
  // Counts calls to feed(), not listens on the feed it returns. Mutable because the sources'
  // methods that reach it are const.
  mutable int listens = 0;
  // Held weakly so that this list doesn't keep a sink alive after its subscription is dropped;
  // fail() skips the ones that are gone.
  mutable std::vector<std::weak_ptr<views::FeedSink<T>>> sinks;

  // With a `current` value the listener gets it at once, before any publish, as a source that
  // already knows its state would behave. Without one it hears nothing until the test publishes.
  // The feed captures this object, so the stream must outlive whoever listens.
  views::Feed<T> feed(std::optional<T> current = std::nullopt) const {
    ++listens;
    auto stream = values.stream();
    return views::Feed<T>([this, stream, current](typename views::Feed<T>::Sink sink) {
      sinks.push_back(sink);
      if (current) sink->value(*current);
      return stream.listen([sink](const T& v) { sink->value(v); });
    });
  }
  // Hands an error to the sinks still alive and leaves their publisher subscriptions in place, so
  // values published afterwards can still arrive.
  void fail() const {
    for (const auto& weak : sinks) {
      if (auto sink = weak.lock()) sink->error(std::make_exception_ptr(std::runtime_error("x")));
    }
  }
};

class FakeSources final : public views::SidebarSources {
 public:
  RootList current;
  FolderTree tree;
  bool treeFails = false;
  mutable int treeCalls = 0;
  mutable Gate treeGate;
  FakeStream<RootList> roots_;
  FakeStream<library::LibraryIndexState> listing;
  FakeStream<std::vector<AlbumSummary>> albums_;
  FakeStream<AlbumMembership> membership_;
  FakeStream<SectionCounts> counts_;
  FakeStream<CloudTrashValue> trash;

  views::Feed<RootList> roots() const override { return roots_.feed(); }
  // Has no suspension point, so it answers without the gate: the roots can be known while the
  // folder tree is still held.
  QCoro::Task<RootList> currentRoots() const override {
    RootList copy = current;
    co_return copy;
  }
  // Starts with a default index state, so the holder hears one listing event as soon as it
  // listens, before the test has published anything.
  views::Feed<library::LibraryIndexState> mediaListing() const override {
    return listing.feed(library::LibraryIndexState());
  }
  // The call is counted before the gate, while `treeFails` and `tree` are read after it. A test
  // can thus change the outcome of a computation already under way, as long as it does so before
  // releaseOne().
  QCoro::Task<FolderTree> folderTree() const override {
    ++treeCalls;
    co_await treeGate.wait();
    if (treeFails) throw std::runtime_error("unreadable");
    FolderTree copy = tree;
    co_return copy;
  }
  views::Feed<std::vector<AlbumSummary>> albums() const override { return albums_.feed(); }
  views::Feed<AlbumMembership> membership() const override { return membership_.feed(); }
  views::Feed<SectionCounts> counts() const override { return counts_.feed(); }
  views::Feed<CloudTrashValue> cloudTrash() const override { return trash.feed(CloudTrashValue{}); }
};

library::LibraryRoot root(const QString& id) {
  library::LibraryRoot r;
  r.id = id;
  r.displayName = id;
  return r;
}

// A node with nothing nested in it, whose id serves as both of its texts. The counts of such nodes
// make up the holder's total: 3 and 4 give 7 in the test that follows the sources.
library::FolderTreeNode rootNode(const QString& id, int count) {
  return {{id, id, count}, {}};
}

AlbumSummary album(qint64 id, const QString& name, qint64 count = 0) {
  AlbumSummary a;
  a.id = id;
  a.name = name;
  a.position = id;
  a.itemCount = count;
  return a;
}

// Member order matters: the holder refers to the sources, and the listener writes to `states`.
// Destruction runs in reverse, so the subscription goes first, then the list, the holder and last
// the sources.
struct HolderRig {
  FakeSources sources;
  views::SidebarStateHolder holder{sources};
  std::vector<SidebarState> states;
  core::Subscription listening =
      holder.states().listen([this](const SidebarState& s) { states.push_back(s); });

  // Returns with the first tree computation parked at the gate, which is what makes the first
  // releaseOne() of a test valid. A failed ASSERT here leaves only this function, not the test
  // that called it.
  void start() {
    holder.add(views::SidebarStarted{});
    ASSERT_TRUE(vt::spinUntil([&] { return sources.treeGate.waiting() == 1; }));
  }
};

TEST(SidebarState, StartsEmptyAndCopiesWithTheGivenFieldsReplaced) {
  const SidebarState initial;
  EXPECT_TRUE(initial.roots.empty());
  EXPECT_TRUE(initial.folderTree.empty());
  EXPECT_TRUE(initial.expandedKeys.isEmpty());
  EXPECT_EQ(initial.totalCount, 0);
  EXPECT_FALSE(initial.rootsLoaded);
  EXPECT_TRUE(initial.albums.empty());
  EXPECT_TRUE(initial.albumMembership.isEmpty());
  EXPECT_EQ(initial.sectionCounts, SectionCounts{});
  EXPECT_FALSE(initial.sectionCounts.loaded);
  EXPECT_FALSE(initial.cloudCatalogActive);
  EXPECT_EQ(initial.cloudTrashCount, 0);

  // Designated initializers must follow the declaration order of the fields, so reordering them in
  // the struct breaks this line.
  const SidebarState next = initial.copyWith({.totalCount = 5, .cloudCatalogActive = true});
  EXPECT_NE(next, initial);
  SidebarState expected;
  expected.totalCount = 5;
  expected.cloudCatalogActive = true;
  EXPECT_EQ(next, expected);
  // A copy with no field given equals its source: fields left out keep their values instead of
  // going back to defaults.
  EXPECT_EQ(next.copyWith({}), next);
}

TEST(SidebarStateHolder, FollowsEachSourceOnceAndCollectsWhatTheyTell) {
  HolderRig rig;
  rig.sources.current = {root("r1")};
  rig.sources.tree = {rootNode("r1", 3)};
  rig.start();
  // A second start must not listen again, so each listen count checked below stays at 1.
  rig.holder.add(views::SidebarStarted{});
  vt::spin();

  for (int listens :
       {rig.sources.roots_.listens, rig.sources.listing.listens, rig.sources.albums_.listens,
        rig.sources.membership_.listens, rig.sources.counts_.listens, rig.sources.trash.listens}) {
    EXPECT_EQ(listens, 1);
  }
  // These roots come from currentRoots(), as the roots stream has published nothing yet, and they
  // show while the tree is still held at the gate.
  EXPECT_EQ(rig.holder.state().roots, RootList{root("r1")});
  EXPECT_TRUE(rig.holder.state().rootsLoaded);

  rig.sources.treeGate.releaseOne();
  vt::spin();
  EXPECT_EQ(rig.holder.state().folderTree, FolderTree{rootNode("r1", 3)});
  EXPECT_EQ(rig.holder.state().totalCount, 3);

  // A new list of roots, then the tree for it.
  rig.sources.tree = {rootNode("r1", 3), rootNode("r2", 4)};
  rig.sources.roots_.values.publish({root("r1"), root("r2")});
  ASSERT_TRUE(vt::spinUntil([&] { return rig.sources.treeGate.waiting() == 1; }));
  // The new list is visible before its tree is ready; the total moves from 3 to 7 only after the
  // release.
  EXPECT_EQ(rig.holder.state().roots.size(), 2u);
  rig.sources.treeGate.releaseOne();
  vt::spin();
  EXPECT_EQ(rig.holder.state().totalCount, 7);

  rig.sources.albums_.values.publish({album(1, "Trips", 2)});
  rig.sources.membership_.values.publish({{1, {"f:a", "f:b"}}});
  SectionCounts counts;
  counts.favorites.count = 4;
  counts.loaded = true;
  rig.sources.counts_.values.publish(counts);
  rig.sources.trash.values.publish({true, 6});
  // Each toggle carries the wanted state, not a flip: "r1/a" is opened and closed again, so only
  // "r1/b" remains expanded.
  rig.holder.add(views::SidebarFolderToggled{"r1/a", true});
  rig.holder.add(views::SidebarFolderToggled{"r1/b", true});
  rig.holder.add(views::SidebarFolderToggled{"r1/a", false});
  vt::spin();

  const SidebarState& s = rig.holder.state();
  EXPECT_EQ(s.albums, std::vector<AlbumSummary>{album(1, "Trips", 2)});
  EXPECT_EQ(s.albumMembership, (AlbumMembership{{1, {"f:a", "f:b"}}}));
  EXPECT_EQ(s.sectionCounts, counts);
  EXPECT_TRUE(s.cloudCatalogActive);
  EXPECT_EQ(s.cloudTrashCount, 6);
  EXPECT_EQ(s.expandedKeys, QSet<QString>{"r1/b"});
}

TEST(SidebarStateHolder, ListingEventsDuringOneComputationMakeExactlyOneMore) {
  HolderRig rig;
  rig.start();
  EXPECT_EQ(rig.sources.treeCalls, 1);
  // The first computation is still held, so these ten events may only mark the tree as out of
  // date. The count stays at 1 here and reaches 2 once the gate opens, not 11.
  for (int i = 0; i < 10; ++i) rig.sources.listing.values.publish(library::LibraryIndexState());
  EXPECT_EQ(rig.sources.treeCalls, 1);

  rig.sources.tree = {rootNode("r1", 1)};
  rig.sources.treeGate.releaseOne();
  ASSERT_TRUE(vt::spinUntil([&] { return rig.sources.treeGate.waiting() == 1; }));
  EXPECT_EQ(rig.sources.treeCalls, 2);
  // The repeat reads the tree when it is released, so it brings 2 where the first run brought 1.
  // The final total of 2 shows that the later result is the one kept.
  rig.sources.tree = {rootNode("r1", 2)};
  rig.sources.treeGate.releaseOne();
  vt::spin();
  EXPECT_EQ(rig.sources.treeCalls, 2);
  EXPECT_FALSE(rig.holder.refreshingTree());
  EXPECT_EQ(rig.holder.state().totalCount, 2);
}

TEST(SidebarStateHolder, FailuresKeepThePreviousValuesAndAreLogged) {
  vt::LogCapture log;
  HolderRig rig;
  rig.sources.tree = {rootNode("r1", 5)};
  rig.start();
  rig.sources.treeGate.releaseOne();
  rig.sources.albums_.values.publish({album(1, "Trips")});
  rig.sources.trash.values.publish({true, 2});
  vt::spin();

  // Four streams fail here, and each failure logs the same line, hence the count of 4 below.
  rig.sources.albums_.fail();
  rig.sources.membership_.fail();
  rig.sources.counts_.fail();
  rig.sources.trash.fail();
  rig.sources.treeFails = true;
  rig.sources.listing.values.publish(library::LibraryIndexState());
  // The listing event must already have parked a new computation at the gate, since nothing is
  // spun between the publish and this release.
  rig.sources.treeGate.releaseOne();
  vt::spin();

  const SidebarState& s = rig.holder.state();
  EXPECT_EQ(s.albums, std::vector<AlbumSummary>{album(1, "Trips")});
  EXPECT_EQ(s.cloudTrashCount, 2);
  EXPECT_EQ(s.totalCount, 5);
  EXPECT_EQ(log.lines.count("barra lateral: falha ao ler os álbuns ou as coleções: runtime_error"),
            4);
  // The logged line names the exception's type and leaves out its text, "unreadable".
  EXPECT_TRUE(log.lines.contains("barra lateral: falha ao ler a árvore das pastas: runtime_error"));
  // A failed computation must also end the refreshing state, or later listing events would wait
  // for a run that is over.
  EXPECT_FALSE(rig.holder.refreshingTree());

  // The streams stay followed, and the next listing event tries the tree again.
  rig.sources.albums_.values.publish({album(2, "Pets")});
  rig.sources.treeFails = false;
  rig.sources.tree = {rootNode("r1", 6)};
  rig.sources.listing.values.publish(library::LibraryIndexState());
  rig.sources.treeGate.releaseOne();
  vt::spin();
  EXPECT_EQ(rig.holder.state().albums, std::vector<AlbumSummary>{album(2, "Pets")});
  EXPECT_EQ(rig.holder.state().totalCount, 6);
}

TEST(SidebarStateHolder, PublishesNothingAfterClose) {
  HolderRig rig;
  rig.sources.tree = {rootNode("r1", 5)};
  rig.start();
  rig.holder.close();
  // Taken after close(), so the comparison at the end covers only what comes later.
  const std::size_t published = rig.states.size();

  // The computation begun before the close still runs to its end; its result has to be dropped.
  rig.sources.treeGate.releaseOne();
  rig.sources.albums_.values.publish({album(1, "Trips")});
  rig.sources.roots_.values.publish({root("r2")});
  rig.holder.add(views::SidebarFolderToggled{"r1/a", true});
  rig.holder.add(views::SidebarStarted{});
  vt::spin();

  EXPECT_EQ(rig.states.size(), published);
  EXPECT_EQ(rig.sources.treeCalls, 1);
  EXPECT_EQ(rig.sources.albums_.listens, 1);
  // Closing gives up the subscriptions themselves, beyond ignoring what they deliver.
  EXPECT_EQ(rig.sources.albums_.values.listenerCount(), 0u);
  EXPECT_EQ(rig.sources.listing.values.listenerCount(), 0u);
}

TEST(SidebarCloudTrash, CountsTrashedRecordsOnlyWhileTheCatalogIsActive) {
  auto snapshot = std::make_shared<vt::FakeSnapshot>();
  for (int i = 0; i < 3; ++i) {
    database::CatalogMediaEntry record = vt::cloudRecord(QString::number(i), 1000);
    // Records 1 and 2 are trashed and record 0 is not, so an active catalog counts 2 of the 3.
    if (i > 0) record.media->trashedAt = 2000 + i;
    snapshot->present.push_back(record);
  }
  struct Case {
    bool active;
    views::SnapshotRef snapshot;
    CloudTrashValue expected;
  };
  // An inactive catalog counts 0 even with trashed records in the snapshot, and an active one
  // without a snapshot counts 0 instead of failing.
  for (const Case& c : std::vector<Case>{{false, snapshot, {false, 0}},
                                         {true, snapshot, {true, 2}},
                                         {true, nullptr, {true, 0}}}) {
    EXPECT_EQ(views::cloudTrashValueOf(c.active, c.snapshot.get()), c.expected);
  }

  vt::FakeCloudCatalog cloud;
  views::CloudTrashCatalog trash(cloud);
  std::vector<CloudTrashValue> seen;
  core::Subscription watching = views::watchCloudTrashValue(trash).listen(
      [&](const CloudTrashValue& v) { seen.push_back(v); });
  cloud.publish(snapshot);
  cloud.bound = true;
  cloud.publish(snapshot);
  // One value comes on listening and one for each publish. The first two are equal and both
  // arrive, so repeats are not filtered out; setting `bound` shows only at the next publish.
  EXPECT_EQ(seen, (std::vector<CloudTrashValue>{{false, 0}, {false, 0}, {true, 2}}));
}

}  // namespace
