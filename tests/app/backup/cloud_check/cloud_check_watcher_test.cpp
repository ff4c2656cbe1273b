// The cloud check on manual timers: one check per burst, a repeated count hides the indicator
// without cycles, a count the cycles lowered stays until the next check, an unchanged one is
// hidden after the settle delay, and signing out hides it without cycles.

#include "app/backup/cloud_check/cloud_check_watcher.h"

#include "app/core/log.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::backup;

namespace {

constexpr qint64 kTaken = 1'717'243'200'000;

// Listing and fingerprint map both take their keys from here, so a fingerprint belongs to item n
// only while the two use the same padding.
QString keyOf(int n) {
  return QStringLiteral("f:%1").arg(n, 32, 10, QLatin1Char('0'));
}

// Time, width and height equal those recordsFor gives record n, which is what makes the two match.
// Each number has a minute of its own: item 3 is at kTaken + 180'000, so it cannot match record 4.
library::MediaEntry itemOf(int n) {
  library::MediaEntry::Fields f;
  f.key = keyOf(n);
  f.kind = library::MediaKind::image;
  f.takenTime = QDateTime::fromMSecsSinceEpoch(kTaken + qint64(n) * 60'000);
  f.tzOffsetMin = 0;
  f.width = 4000;
  f.height = 3000;
  f.name = QStringLiteral("IMG_%1.JPG").arg(n);
  return library::MediaEntry(f);
}

// A catalog record for each of items first..last (same minute, same size).
CatalogSnapshot recordsFor(int first, int last, bool trashed = false) {
  QMap<QString, database::CatalogMediaEntry> media;
  for (int n = first; n <= last; ++n) {
    database::CatalogMedia record;
    record.takenAt = kTaken + qint64(n) * 60'000;
    record.width = 4000;
    record.height = 3000;
    if (trashed) record.trashedAt = kTaken;
    // fingerprintFirst gives item n this same id, so its fingerprint names the record it matches.
    const QString id = QStringLiteral("c%1").arg(n);
    media.insert(id, {id, record, QStringLiteral("h"), false, {}});
  }
  return CatalogSnapshot::of(std::move(media), {}, {});
}

// Holds what the watcher reads and the streams it listens to as separate things: setting a field
// sends no event, and publishing on a stream leaves the fields alone. A test sets the fields first
// and then publishes, so the watcher sees the new values when the event reaches it.
class FakeCheckSources final : public CloudCheckSources {
 public:
  library::LibraryIndexState listingState;
  std::optional<QString> account = QStringLiteral("acc");
  CatalogSnapshot catalog;
  core::Publisher<library::LibraryIndexState> listings;
  core::Publisher<CatalogSnapshot> catalogs;
  core::Publisher<FingerprintMap> fingerprints;
  int cycles = 0;
  std::function<void()> duringCycles;
  bool failCycles = false;

  void setItems(int count) {
    std::vector<library::MediaEntry> items;
    for (int n = 1; n <= count; ++n) items.push_back(itemOf(n));
    listingState = library::LibraryIndexState(library::IndexItemList(std::move(items)),
                                              library::MediaAccess::authorized, true);
  }
  // Fingerprints for items 1..n, published as the table's watched query would.
  void fingerprintFirst(int n) {
    // Each call publishes a whole new map, so fingerprints from an earlier call do not add up.
    // With n = 0 the map is empty but is still an event.
    FingerprintMap map;
    for (int i = 1; i <= n; ++i) map.insert(keyOf(i), QStringLiteral("c%1").arg(i));
    fingerprints.publish(map);
  }

  const library::LibraryIndexState& listing() const override { return listingState; }
  core::Stream<library::LibraryIndexState> listingChanges() const override {
    return listings.stream();
  }
  std::optional<QString> boundAccount() const override { return account; }
  const CatalogSnapshot& snapshot() const override { return catalog; }
  core::Stream<CatalogSnapshot> snapshots() const override { return catalogs.stream(); }
  core::Subscription watchFingerprints(std::function<void(const FingerprintMap&)> onMap) override {
    // Answers at once with an empty map, as a first query result would. That answer is what
    // schedules the first check after start().
    onMap({});
    return fingerprints.stream().listen(onMap);
  }
  QCoro::Task<> runCycles() override {
    // Counted before the hook and the throw, so a run that fails still shows in cycles.
    ++cycles;
    if (duringCycles) duringCycles();
    if (failCycles) throw std::runtime_error("offline");
    // Makes this a coroutine, so the exception above reaches whoever awaits the task instead of
    // leaving the call itself.
    co_return;
  }
};

// Keeps the full history rather than the last value, so a repeated 0 can be told from one that was
// published once.
class FakeCheckingSink final : public CheckingCountSink {
 public:
  std::vector<int> published;
  int checkingCount() const override { return published.empty() ? 0 : published.back(); }
  void publishCheckingCount(int count) override { published.push_back(count); }
};

// Starts with 40 items and 40 live records that match one to one, none fingerprinted, hence the 40
// in most expectations. The watcher is declared after the clock, timers, sources and sink it is
// built on, so it is destroyed before them.
class CloudCheckWatcherTest : public ::testing::Test {
 protected:
  CloudCheckWatcherTest() {
    sources.setItems(40);
    sources.catalog = recordsFor(1, 40);
  }
  void SetUp() override {
    // The sink captures this fixture, so TearDown must put the previous one back before logs is
    // destroyed.
    previousSink_ = core::setLogSink([this](const QString& line) { logs.push_back(line); });
  }
  void TearDown() override { core::setLogSink(previousSink_); }

  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  FakeCheckSources sources;
  FakeCheckingSink sink;
  CloudCheckWatcher watcher{sources, sink, timers};
  std::vector<QString> logs;

 private:
  core::LogSink previousSink_;
};

TEST_F(CloudCheckWatcherTest, CountsUnfingerprintedMatchesOfLiveRecordsOnly) {
  struct Case {
    const char* name;
    CatalogSnapshot catalog;
    int fingerprinted;
    bool signedIn;
    int expected;
  };
  // The counts follow from the overlap: 40 matches less 15 fingerprints leave 25, and records 31
  // to 60 meet items 1 to 40 only at 31 to 40, which is 10.
  const Case cases[] = {
      {"all match", recordsFor(1, 40), 0, true, 40},
      {"fingerprinted left out", recordsFor(1, 40), 15, true, 25},
      {"trashed records do not count", recordsFor(1, 40, true), 0, true, 0},
      {"only matching items", recordsFor(31, 60), 0, true, 10},
      {"signed out", recordsFor(1, 40), 0, false, 0},
  };
  watcher.start();
  for (const Case& c : cases) {
    sources.catalog = c.catalog;
    sources.account = c.signedIn ? std::optional<QString>(QStringLiteral("acc")) : std::nullopt;
    // Comes after the catalog and account are set, because it is the only event of the row. The
    // count is read straight away, with no timer advanced.
    sources.fingerprintFirst(c.fingerprinted);
    EXPECT_EQ(watcher.count(), c.expected) << c.name;
  }
}

TEST_F(CloudCheckWatcherTest, StartsOnceAndABurstMakesOneCheck) {
  watcher.start();
  watcher.start();
  EXPECT_EQ(sources.listings.listenerCount(), 1u);
  EXPECT_EQ(sources.catalogs.listenerCount(), 1u);
  EXPECT_EQ(sources.fingerprints.listenerCount(), 1u);

  // The fingerprint query's first answer scheduled a check; a burst within 1 s moves it.
  timers.advanceMs(600);
  sources.listings.publish(sources.listingState);
  timers.advanceMs(600);
  sources.catalogs.publish(sources.catalog);
  timers.advanceMs(600);
  sources.fingerprintFirst(0);
  // Events came at 600, 1200 and 1800 ms, each moving the check to 1 s after itself. It is
  // therefore due at 2800, and this stops at 2799.
  timers.advanceMs(999);
  EXPECT_EQ(sources.cycles, 0);
  EXPECT_TRUE(sink.published.empty());
  timers.advanceMs(1);
  EXPECT_EQ(sources.cycles, 1);
  EXPECT_EQ(sink.published, std::vector<int>{40});
}

TEST_F(CloudCheckWatcherTest, TheSameCountTwiceHidesWithoutCycles) {
  watcher.start();
  timers.advanceMs(1000);
  ASSERT_EQ(sources.cycles, 1);
  // The cycles lowered nothing: hidden 300 ms later.
  timers.advanceMs(299);
  EXPECT_EQ(sink.checkingCount(), 40);
  timers.advanceMs(1);
  EXPECT_EQ(sink.published, (std::vector<int>{40, 0}));

  // The library is unchanged, so the next check finds 40 again, the count it already ran cycles
  // for. It publishes another 0 and starts none.
  sources.listings.publish(sources.listingState);
  timers.advanceMs(1000);
  EXPECT_EQ(sources.cycles, 1);
  EXPECT_EQ(sink.published, (std::vector<int>{40, 0, 0}));
}

TEST_F(CloudCheckWatcherTest, ALoweredCountStaysUntilTheNextCheck) {
  // The cycles hash 15 items; their fingerprints arrive while the cycles run.
  sources.duringCycles = [this] {
    sources.duringCycles = {};
    sources.fingerprintFirst(15);
  };
  watcher.start();
  timers.advanceMs(1000);
  EXPECT_EQ(sink.published, std::vector<int>{40});
  timers.advanceMs(300);
  EXPECT_EQ(sink.published, std::vector<int>{40}) << "the settle step leaves 40 shown";
  // The fingerprints' event scheduled the next check 1 s after it.
  timers.advanceMs(700);
  EXPECT_EQ(sources.cycles, 2);
  EXPECT_EQ(sink.published, (std::vector<int>{40, 25}));
  // The second check published 25, that is 40 less 15, and its cycles lowered nothing. The settle
  // step therefore hides it, unlike the first time.
  timers.advanceMs(300);
  EXPECT_EQ(sink.published, (std::vector<int>{40, 25, 0}));
}

TEST_F(CloudCheckWatcherTest, FailedCyclesAreLoggedAndStillSettle) {
  sources.failCycles = true;
  watcher.start();
  timers.advanceMs(1000);
  // The line names the type of the exception and leaves out its text, "offline".
  EXPECT_EQ(logs,
            std::vector<QString>{QStringLiteral("nuvem: a conferência parou: runtime_error")});
  EXPECT_FALSE(watcher.running());
  timers.advanceMs(300);
  EXPECT_EQ(sink.published, (std::vector<int>{40, 0}));
}

TEST_F(CloudCheckWatcherTest, SigningOutHidesAtTheNextEventWithoutCycles) {
  watcher.start();
  timers.advanceMs(1000);
  ASSERT_EQ(sink.checkingCount(), 40);
  // A check is pending when the account goes.
  sources.listings.publish(sources.listingState);
  sources.account.reset();
  sources.catalogs.publish(CatalogSnapshot());
  // No timer was advanced since the event, so the indicator is hidden by the event itself and not
  // by a later check.
  EXPECT_EQ(sink.checkingCount(), 0);
  // Forgetting the last count is what lets the same 40 start cycles again after signing back in;
  // if it were kept, the check would take it for a repeat.
  EXPECT_FALSE(watcher.lastCount().has_value());
  EXPECT_EQ(timers.pendingCount(), 1) << "only the settle timer of the first check waits";
  timers.advanceMs(5000);
  EXPECT_EQ(sources.cycles, 1);
  EXPECT_EQ(sink.checkingCount(), 0);

  // Back in with the same library: 40 is new again.
  sources.account = QStringLiteral("acc");
  sources.catalogs.publish(sources.catalog);
  timers.advanceMs(1000);
  EXPECT_EQ(sources.cycles, 2);
  EXPECT_EQ(sink.checkingCount(), 40);
}

}  // namespace
