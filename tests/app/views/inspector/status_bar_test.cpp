/*
 * Checks the delayed measuring of a selection's size, then the texts and progress that the status
 * bar makes of one content value. The size tests move a manual clock and answer the library's
 * queries by hand, so each test decides when the delay ends and in which order results arrive. One
 * test uses a real index database instead, to count its statements.
 */
#include "app/kit/mg/status_bar.h"
#include "app/core/clock.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/views/inspector/library_status_bar.h"
#include "app/views/inspector/status_bar_content.h"
#include "tests/app/views/inspector/inspector_rig.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::views;
using namespace vellora::views::testing;
using vellora::testing::spin;

namespace {

class StatusBarSizeTest : public ::testing::Test {
 protected:
  // Order matters here: the scheduler takes the clock, and `size` takes the scheduler, the library
  // and the records, so they are built before it and destroyed after it.
  core::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000)};
  kit::ManualTimerScheduler timers{clock};
  GatedLibrary library;
  MapRecords records;
  bool shown = true;
  int rebuilds = 0;
  StatusBarSelectionSize size{timers, library, &records, [this] { ++rebuilds; },
                              [this] { return shown; }};

  void SetUp() override {
    library.sizes = {{itemKey(1), 1000}, {itemKey(2), 2000}, {itemKey(3), 4000}};
  }
  // Gives the text GatedLibrary notes for these keys. It sorts them as the library does, because a
  // set has no fixed order.
  static QString sizes(QStringList keys) {
    keys.sort();
    return u"sizes "_qs + keys.join(u',');
  }
};

TEST_F(StatusBarSizeTest, TwoChangesWithinTheDelayMeasureOnlyTheLast) {
  const QSet<QString> first{itemKey(1)};
  const QSet<QString> second{itemKey(1), itemKey(2)};
  // The first change starts the delay at 0 ms and the second restarts it at 150, so nothing has
  // been asked at 349 ms and the one query goes out at 350.
  size.update(first);
  timers.advanceMs(150);
  size.update(second);
  timers.advanceMs(199);
  EXPECT_TRUE(library.calls.isEmpty());
  timers.advanceMs(1);
  EXPECT_EQ(library.calls, QStringList{sizes({itemKey(1), itemKey(2)})});

  // The same set on the next rebuild keeps the pending measure.
  size.update(second);
  library.answer(u"sizes"_qs);
  spin();
  EXPECT_EQ(size.bytes(), 3000);
  EXPECT_EQ(rebuilds, 1);
  size.update(QSet<QString>(second));  // an equal set keeps the size
  EXPECT_EQ(size.bytes(), 3000);
  // An empty selection drops the size at once and starts no measure, so the call count stays at
  // one.
  size.update({});
  EXPECT_EQ(size.bytes(), std::nullopt);
  timers.advanceMs(1000);
  EXPECT_EQ(library.calls.size(), 1);
}

TEST_F(StatusBarSizeTest, AResultForAnOlderSelectionOrAHiddenBarIsDropped) {
  records.add(u"cc"_qs, 500, 250);
  size.update({itemKey(1), u"c:cc"_qs});
  timers.advanceMs(200);
  size.update({itemKey(3)});  // while the first sum runs
  timers.advanceMs(200);
  // Both sums are pending now, so the answer names its query in full. The older one comes back
  // first and must change nothing, not even ask for a rebuild.
  library.answer(sizes({itemKey(1), u"c:cc"_qs}));
  spin();
  EXPECT_EQ(size.bytes(), std::nullopt);
  EXPECT_EQ(rebuilds, 0);
  library.answer(u"sizes "_qs + itemKey(3));
  spin();
  EXPECT_EQ(size.bytes(), 4000);

  // Cloud keys add their record and paired video.
  size.update({itemKey(1), u"c:cc"_qs});
  timers.advanceMs(200);
  // The fake library knows no size for c:cc and counts it as 0, so the 1750 is 1000 from the
  // library plus 500 and 250 from the cloud record.
  library.answer(u"sizes"_qs);
  spin();
  EXPECT_EQ(size.bytes(), 1750);

  // The query still goes out while the bar is hidden; its result is what gets dropped.
  shown = false;
  size.update({itemKey(2)});
  timers.advanceMs(200);
  library.answer(u"sizes"_qs);
  spin();
  EXPECT_EQ(size.bytes(), std::nullopt);
}

TEST_F(StatusBarSizeTest, TwelveHundredLocalKeysAreSummedInThreeQueries) {
  LibraryRows rows;
  rows.addRoot(u"r"_qs, u"Photos"_qs);
  std::vector<database::LibraryItemRow> items;
  QSet<QString> keys;
  for (int i = 0; i < 1200; ++i) {
    items.push_back(rows.row(i, u"r"_qs, u"p%1.jpg"_qs.arg(i), 10));
    keys.insert(itemKey(i));
  }
  rows.add(std::move(items));
  database::testing::StatementLog log;
  // Tracing starts after the inserts, which keeps them out of the log.
  const TracedStatements traced(rows.rig.libraryDb, log);
  StatusBarSelectionSize real(
      timers, rows.library, nullptr, [] {}, [] { return true; });
  real.update(keys);
  timers.advanceMs(200);
  // This library answers from a real database, so the test waits for the result instead of letting
  // it through.
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return real.bytes().has_value(); }));
  EXPECT_EQ(real.bytes(), 12'000);
  QList<qsizetype> counts;
  // Each question mark binds one key, so the counts show the split of 1200 into 500, 500 and 200.
  // They are sorted because the order of the statements isn't checked.
  for (const QString& sql : log.take().filter(u"SUM(size)"_qs)) counts << sql.count(u'?');
  std::sort(counts.begin(), counts.end(), std::greater<>());
  EXPECT_EQ(counts, QList<qsizetype>({500, 500, 200}));
}

TEST(LibraryStatusBarTest, ShowsTheSelectionTheViewCountAndTheActivity) {
  vellora::testing::EnglishRoot root;
  auto* bar = new LibraryStatusBar(&root.window);
  StatusBarContent content;
  content.itemCount = 1204;
  bar->setContent(content);
  EXPECT_EQ(bar->leadingTexts(), QStringList{u"1,204 items"_qs});
  EXPECT_TRUE(bar->trailingTexts().isEmpty());

  content.selectedCount = 3;
  content.indexProgress.rootName = u"Photos"_qs;
  content.indexProgress.filesFound = 12;
  bar->setContent(content);
  EXPECT_EQ(bar->leadingTexts(), (QStringList{u"3 selected"_qs, u"1,204 items"_qs}));
  EXPECT_EQ(bar->trailingTexts(), QStringList{u"Reading Photos… 12 items"_qs});

  content.selectionBytes = 3'500'000;
  content.indexProgress = {};
  content.indexProgress.thumbsRunning = true;
  content.indexProgress.thumbsDone = 250;
  content.indexProgress.thumbsTotal = 1000;
  bar->setContent(content);
  EXPECT_EQ(bar->leadingTexts(), (QStringList{u"3 selected · 3.5 MB"_qs, u"1,204 items"_qs}));
  EXPECT_EQ(bar->trailingTexts(), QStringList{u"Preparing thumbnails · 250 of 1,000"_qs});
  EXPECT_EQ(bar->bar()->progress(), 0.25);

  // No items: the count's own zero form.
  content.itemCount = 0;
  bar->setContent(content);
  EXPECT_EQ(bar->leadingTexts().last(), u"No items"_qs);
}

TEST(LibraryStatusBarTest, ShowsTheBackupItemWithItsProgressLine) {
  vellora::testing::EnglishRoot root;
  root.window.resize(900, 40);
  auto* bar = new LibraryStatusBar(&root.window);
  bar->resize(900, 28);
  StatusBarContent content;
  content.itemCount = 1204;
  content.now = QDateTime::currentDateTime();
  backup::BackupStatus& status = content.backupStatus;
  status.signedIn = true;
  status.accountId = u"acc"_qs;
  status.loaded = true;
  status.mediaAllowed = true;
  status.enabled = true;
  status.quotaBytes = 1'000'000'000;
  status.running = true;
  status.sendingCount = 1;
  // The total is done plus pending, 37 + 83 = 120; the one being sent isn't added on top.
  status.doneCount = 37;
  status.pendingCount = 83;
  content.statusTicker = 2'500'000;
  bool opened = false;
  content.openBackupSettings = [&opened] { opened = true; };
  bar->setContent(content);
  // isVisible() below is true only once the window is shown.
  root.window.show();
  spin();
  EXPECT_EQ(bar->trailingTexts(),
            QStringList{u"Backup: sending 37 of 120 · 2.5 MB/s"_qs});
  ASSERT_TRUE(bar->bar()->progress());
  EXPECT_NEAR(*bar->bar()->progress(), 37.0 / 120.0, 1e-9);
  ASSERT_TRUE(bar->bar()->progressLine());
  EXPECT_TRUE(bar->bar()->progressLine()->isVisible());
  const QImage picture = bar->grab().toImage();
  EXPECT_FALSE(picture.isNull());
  // For a look at it: VELLORA_GRAB_DIR=/some/folder.
  if (const QByteArray dir = qgetenv("VELLORA_GRAB_DIR"); !dir.isEmpty()) {
    picture.save(QString::fromLocal8Bit(dir) + u"/status-bar-backup.png"_qs);
  }
}

}  // namespace
