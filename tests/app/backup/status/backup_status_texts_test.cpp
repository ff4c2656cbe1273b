// The backup's texts and the status bar line, in English and Brazilian Portuguese.

#include "app/backup/status/backup_status_texts.h"
#include "app/backup/status/status_bar_build.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace vellora;
using namespace vellora::backup;

namespace {

// The default `full` format gives a 24-hour clock ("23:50" further down). `half` gives "11:50 PM",
// so a test of times must choose its format on purpose.
BackupTextContext english(l10n::TimeFormat format = l10n::TimeFormat::full) {
  return BackupTextContext::forLocale("en", format);
}
BackupTextContext brazilian(l10n::TimeFormat format = l10n::TimeFormat::full) {
  return BackupTextContext::forLocale("pt_BR", format);
}

// The neutral starting point of the tests: signed in, loaded and enabled, with no work, wait,
// pause or error set. In this state the bar has no backup item and the menu line says "Everything
// is in the cloud", so whatever text a test sees comes from the fields it changed itself.
BackupStatus onAndLoaded() {
  BackupStatus s;
  s.signedIn = true;
  s.accountId = "acc-1";
  s.loaded = true;
  s.mediaAllowed = true;
  s.enabled = true;
  s.quotaBytes = 1'000'000'000;
  return s;
}

// The percentage is done / (done + pending), cut down and not rounded: 199 of 200 is 99.5 and must
// stay 99 while one item is open, and 37 of 120 is 30.8 and gives 30. Nothing done and nothing
// pending counts as 100, which also keeps the division away from a zero total.
TEST(BackupStatusTextsTest, ProgressPercentStopsShortOfAHundredWhilePending) {
  struct Case {
    qint64 done, pending, percent;
  };
  for (const Case c : {Case{0, 0, 100}, Case{199, 1, 99}, Case{1, 0, 100}, Case{37, 83, 30}}) {
    BackupStatus s;
    s.doneCount = c.done;
    s.pendingCount = c.pending;
    EXPECT_EQ(backupProgressPercent(s), c.percent) << c.done << "/" << c.pending;
  }
  EXPECT_EQ(formatPercent(english(), 99), "99%");
  EXPECT_EQ(formatPercent(brazilian(), 99), "99%");
  // German puts a space before the sign, so the sign can't simply be appended to the number.
  EXPECT_EQ(formatPercent(BackupTextContext::forLocale("de"), 99), "99 %");
}

TEST(BackupStatusTextsTest, SizesInDecimalUnits) {
  struct Case {
    qint64 bytes;
    const char* en;
    const char* ptBr;
  };
  // The rows sit on both sides of each rounding edge. 999,499 bytes round to 999 KB, but 999,500
  // would round to "1000 KB" and so move up to 1.0 MB. In the same way 999,950,000 would become
  // "1000.0 MB" and turns into 1.0 GB. KB carry no decimals, MB and GB carry one, and a negative
  // size is shown as zero.
  const Case cases[] = {
      {-5, "0 B", "0 B"},
      {999, "999 B", "999 B"},
      {1'000, "1 KB", "1 KB"},
      {999'499, "999 KB", "999 KB"},
      {999'500, "1.0 MB", "1,0 MB"},
      {999'949'999, "999.9 MB", "999,9 MB"},
      {999'950'000, "1.0 GB", "1,0 GB"},
      {1'234'567, "1.2 MB", "1,2 MB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatByteSize(english(), c.bytes), c.en) << c.bytes;
    EXPECT_EQ(formatByteSize(brazilian(), c.bytes), c.ptBr) << c.bytes;
  }
  // A quota of whole gigabytes drops the decimal. One byte more brings it back, although the
  // rounded value is the same.
  EXPECT_EQ(formatQuotaSize(english(), 2'000'000'000), "2 GB");
  EXPECT_EQ(formatQuotaSize(english(), 2'000'000'001), "2.0 GB");
  EXPECT_EQ(formatQuotaSize(brazilian(), 2'000'000'001), "2,0 GB");
  EXPECT_EQ(formatCount(brazilian(), 1'234'567), "1.234.567");
}

TEST(BackupStatusTextsTest, ResumeTimeFollowsTheClockSettingAndTheDay) {
  // The days are compared in local time, while `resumeAt` is handed over in UTC. In a zone three
  // hours behind UTC, 23:50 and 00:10 are 02:50 and 03:10 of the same UTC day, so comparing UTC
  // dates would miss the change of day between them.
  const QDateTime now(QDate(2027, 3, 10), QTime(23, 0), Qt::LocalTime);
  const QDateTime lateToday(QDate(2027, 3, 10), QTime(23, 50), Qt::LocalTime);
  const QDateTime earlyTomorrow(QDate(2027, 3, 11), QTime(0, 10), Qt::LocalTime);
  const auto half = english(l10n::TimeFormat::half);
  EXPECT_EQ(formatResumeTime(half, lateToday.toUTC()), "11:50 PM");
  EXPECT_EQ(formatResumeTime(english(), lateToday.toUTC()), "23:50");
  EXPECT_FALSE(isOtherDay(lateToday.toUTC(), now));
  EXPECT_TRUE(isOtherDay(earlyTomorrow.toUTC(), now));

  BackupStatus s = onAndLoaded();
  // Items must be pending here: the budget wait explains why they stand still.
  s.pendingCount = 3;
  s.wait = BackupWait::budget;
  s.resumeAt = lateToday.toUTC();
  EXPECT_EQ(backupStatusLine(half, s, now),
            "Backup resumes today at 11:50 PM: the free service has a daily limit.");
  // The bar and the menu leave out "today" and the reason for want of room, but they do name
  // tomorrow, since a bare 00:10 would be misread.
  EXPECT_EQ(statusBarBackupItem(half, s, now)->text, "Backup: resumes at 11:50 PM");
  EXPECT_EQ(backupMenuStatusLine(half, s, now), "Resumes at 11:50 PM");
  s.resumeAt = earlyTomorrow.toUTC();
  EXPECT_EQ(backupStatusLine(english(), s, now),
            "Backup resumes tomorrow at 00:10: the free service has a daily limit.");
  EXPECT_EQ(statusBarBackupItem(english(), s, now)->text, "Backup: Resumes tomorrow at 00:10");
  EXPECT_EQ(backupMenuStatusLine(brazilian(), s, now), "Volta amanhã às 00:10");
}

TEST(BackupStatusTextsTest, SendingItemCountsInTensAndFraction) {
  BackupStatus s = onAndLoaded();
  s.running = true;
  s.sendingCount = 1;
  s.doneCount = 37;
  s.pendingCount = 83;
  const QDateTime now = QDateTime::currentDateTime();
  const auto item = statusBarBackupItem(english(), s, now);
  ASSERT_TRUE(item);
  // The total is done plus pending, 37 + 83 = 120; the item being sent is not added on top.
  EXPECT_EQ(item->text, "Backup: sending 37 of 120");
  // 36 is three whole tenths of 120 (12 each), so the coarse text lags behind the exact count.
  EXPECT_EQ(item->coarseText, "Backup: sending 36 of 120");
  ASSERT_TRUE(item->fraction);
  // The fraction follows the exact 37, not the coarse 36.
  EXPECT_NEAR(*item->fraction, 37.0 / 120.0, 1e-12);
  // The last argument is the speed in bytes per second. It shows up in the exact text, while the
  // coarse text stays as it was without it.
  const auto fast = statusBarBackupItem(brazilian(), s, now, 2'500'000);
  EXPECT_EQ(fast->coarseText, "Backup: enviando 36 de 120");
  EXPECT_TRUE(fast->text.contains("2,5 MB/s")) << fast->text.toStdString();
}

TEST(BackupStatusTextsTest, PausedAndHeadlineLines) {
  const QDateTime now = QDateTime::currentDateTime();
  BackupStatus paused = onAndLoaded();
  paused.userPaused = true;
  // With nothing pending there is no count to show, and the item's other two members stay empty.
  EXPECT_EQ(statusBarBackupItem(english(), paused, now),
            (StatusBarBackupItem{"Backup: Paused", {}, {}}));
  paused.pendingCount = 5;
  EXPECT_EQ(statusBarBackupItem(english(), paused, now)->text, "Backup: paused · 5 left");
  EXPECT_EQ(statusBarBackupItem(brazilian(), paused, now)->text, "Backup: pausado · pendentes: 5");
  EXPECT_EQ(backupStatusLine(english(), paused, now), "Paused");

  BackupStatus progress = onAndLoaded();
  // `running` is still unset: pending items alone are enough for the uploading line. Without a
  // speed the line falls back to a fixed text.
  progress.pendingCount = 2;
  EXPECT_EQ(backupStatusLine(english(), progress, now, 2'500'000), "Uploading · 2.5 MB/s");
  EXPECT_EQ(backupStatusLine(english(), progress, now), "Uploading to the cloud");
  EXPECT_EQ(backupMenuStatusLine(english(), progress, now), "0% backed up");

  EXPECT_EQ(backupStatusLine(english(), BackupStatus::signedOut(), now), "Not signed in");
  // Being signed out is told on the status line, but takes no place in the bar.
  EXPECT_EQ(statusBarBackupItem(english(), BackupStatus::signedOut(), now), std::nullopt);
  BackupStatus done = onAndLoaded();
  EXPECT_EQ(statusBarBackupItem(english(), done, now), std::nullopt);
  EXPECT_EQ(backupMenuStatusLine(english(), done, now), "Everything is in the cloud");
  BackupStatus down = onAndLoaded();
  down.pendingCount = 1;
  // The error code itself never reaches the text; the user gets a general sentence.
  down.lastError = "internal";
  EXPECT_EQ(statusBarBackupItem(english(), down, now)->text,
            "Backup: Couldn't reach the cloud. We'll try again.");
  BackupStatus wifi = onAndLoaded();
  // The wait is shown even with nothing pending, unlike the plain idle state above.
  wifi.wait = BackupWait::wifi;
  EXPECT_EQ(statusBarBackupItem(english(), wifi, now)->text, "Backup: Waiting for Wi-Fi");
}

TEST(BackupStatusTextsTest, StatusBarShowsTheFirstActivityThatApplies) {
  // Scan, download and backup are all active at first. The test then takes them away one at a
  // time, so each step shows which activity comes next in rank.
  StatusBarInputs in;
  in.now = QDateTime::currentDateTime();
  in.backupStatus = onAndLoaded();
  in.backupStatus.pendingCount = 4;
  in.backupStatus.doneCount = 6;
  in.backupStatus.running = true;
  in.backupStatus.sendingCount = 1;
  in.downloads.downloadsTotal = 3;
  in.activity.rootName = "Photos";
  in.activity.filesFound = 12;
  in.selectedCount = 2;
  in.viewCount = 1204;

  StatusBarContent bar = buildStatusBar(english(), in);
  ASSERT_EQ(bar.leftItems.size(), 2);
  EXPECT_EQ(bar.leftItems[0].text, "2 selected");
  EXPECT_EQ(bar.leftItems[1].text, "1,204 items");
  ASSERT_EQ(bar.rightItems.size(), 1);  // the scan alone, though a download runs
  EXPECT_EQ(bar.rightItems[0].text, "Reading Photos… 12 items");
  // A scan doesn't know its total in advance, so there is no fraction and the label stays general.
  EXPECT_EQ(bar.progressFraction, std::nullopt);
  EXPECT_EQ(bar.progressLabel, "Activity");

  // The root's name is what marks a scan as running: `filesFound` keeps its 12 and no longer
  // matters.
  in.activity.rootName.reset();
  in.downloads.downloadsDone = 1;
  bar = buildStatusBar(english(), in);
  // The text names the download under way (1 done, so number 2), while the fraction counts
  // finished ones: 1/3.
  EXPECT_EQ(bar.rightItems[0].text, "Downloading 2 of 3");
  EXPECT_EQ(bar.rightItems[0].icon, StatusBarIcon::cloudDownload);
  EXPECT_NEAR(*bar.progressFraction, 1.0 / 3.0, 1e-12);
  EXPECT_EQ(bar.progressLabel, "Download progress");

  in.downloads = {};
  // The size joins the selection text once it is given; before this the text was "2 selected"
  // alone.
  in.selectionBytes = 2'500'000;
  bool opened = false;
  in.openBackupSettings = [&opened] { opened = true; };
  bar = buildStatusBar(english(), in);
  EXPECT_EQ(bar.leftItems[0].text, "2 selected · 2.5 MB");
  ASSERT_EQ(bar.rightItems.size(), 1);
  // This refers into `bar`, so it must not be used after `bar` is assigned again below.
  const StatusBarItem& backup = bar.rightItems[0];
  EXPECT_EQ(backup.text, "Backup: sending 6 of 10");
  EXPECT_EQ(backup.icon, StatusBarIcon::cloudUpload);
  EXPECT_TRUE(backup.hasProgress);
  EXPECT_EQ(backup.tooltip, "Open backup settings");
  EXPECT_NEAR(*bar.progressFraction, 0.6, 1e-12);
  EXPECT_EQ(bar.progressLabel, "Backup progress");
  // The assertion ends the test before an empty handler could be called.
  ASSERT_TRUE(backup.onTap);
  backup.onTap();
  EXPECT_TRUE(opened);

  // Unavailable folders get the place once scan, download and backup are gone.
  in.backupStatus = BackupStatus::signedOut();
  in.activity.unavailableRoots = {"A", "B"};
  bar = buildStatusBar(english(), in);
  ASSERT_EQ(bar.rightItems.size(), 1);
  EXPECT_EQ(bar.rightItems[0].text, "2 folders unavailable");
  EXPECT_EQ(bar.rightItems[0].icon, StatusBarIcon::warning);
  EXPECT_EQ(buildStatusBar(brazilian(), in).rightItems[0].text, "2 pastas indisponíveis");
}

}  // namespace
