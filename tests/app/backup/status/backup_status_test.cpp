// Headlines, cards and row counts read from built snapshots.

#include "app/backup/status/backup_status.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>

using namespace vellora;
using namespace vellora::backup;
using database::BackupExclusion;
using database::BackupItemState;

namespace {

// Signed in, loaded, allowed, on, 1 GB quota with room, one item waiting.
BackupStatus sendingAccount() {
  // The baseline that the cases bend. The engine isn't running and no row is being sent, so its
  // own headline is progress. lastSentAt and enabledAt stay unset, which keeps the stalled card
  // away.
  BackupStatus s;
  s.signedIn = true;
  s.accountId = "acc-1";
  s.loaded = true;
  s.mediaAllowed = true;
  s.enabled = true;
  s.quotaBytes = 1'000'000'000;
  s.usedBytes = 10;
  s.pendingCount = 1;
  return s;
}

struct HeadlineCase {
  const char* name;
  // Gets a fresh baseline each time, so no case sees another's changes.
  std::function<void(BackupStatus&)> change;
  BackupHeadline expected;
};

// A case changes only what its rule looks at and leaves the weaker facts standing. With the quota
// full, for example, one item is still pending, yet the headline is full and not progress. The
// signed-out case replaces the whole status instead.
TEST(BackupStatusTest, HeadlineIsTheFirstRuleThatHolds) {
  const HeadlineCase cases[] = {
      {"signed out", [](BackupStatus& s) { s = BackupStatus::signedOut(); },
       BackupHeadline::signedOut},
      {"no head, engine allows", [](BackupStatus& s) { s.loaded = false; },
       BackupHeadline::loading},
      {"quota 0", [](BackupStatus& s) { s.mediaAllowed = false; }, BackupHeadline::notAllowed},
      {"off", [](BackupStatus& s) { s.enabled = false; }, BackupHeadline::off},
      {"off after a deletion elsewhere",
       [](BackupStatus& s) {
         // The deletion flag outranks plain off, which is the headline when enabled alone is
         // false.
         s.enabled = false;
         s.deletedElsewhere = true;
       },
       BackupHeadline::deletedElsewhere},
      {"used above quota without the engine's flag",
       [](BackupStatus& s) {
         // quotaFull stays false: 1001 used of 1000 is enough by itself, so the panel doesn't
         // depend on the engine having noticed.
         s.quotaBytes = 1000;
         s.usedBytes = 1001;
       },
       BackupHeadline::full},
      {"engine quota full", [](BackupStatus& s) { s.quotaFull = true; }, BackupHeadline::full},
      {"waiting for wifi", [](BackupStatus& s) { s.wait = BackupWait::wifi; },
       BackupHeadline::waiting},
      {"rate limited is no server fault", [](BackupStatus& s) { s.lastError = "rate_limited"; },
       BackupHeadline::progress},
      {"internal error", [](BackupStatus& s) { s.lastError = "internal"; },
       BackupHeadline::serverDown},
      {"nothing pending", [](BackupStatus& s) { s.pendingCount = 0; }, BackupHeadline::allDone},
      {"running and sending",
       [](BackupStatus& s) {
         s.running = true;
         s.sendingCount = 1;
       },
       BackupHeadline::sending},
      {"running, preparing only",
       [](BackupStatus& s) {
         // sendingCount stays 0. A running engine shows as sending only when some row is being
         // sent.
         s.running = true;
         s.preparingCount = 1;
       },
       BackupHeadline::preparing},
  };
  for (const auto& c : cases) {
    BackupStatus s = sendingAccount();
    c.change(s);
    EXPECT_EQ(backupPanelStateOf(s), c.expected) << c.name;
  }
  // The text form includes the enum's type name, not just the value's.
  EXPECT_EQ(core::enumText(BackupHeadline::allDone), "BackupHeadline.allDone");
  EXPECT_EQ(core::enumText(BackupCardKind::overQuota), "BackupCardKind.overQuota");
  EXPECT_EQ(core::enumText(BackupWait::lowData), "BackupWait.lowData");
}

// Three things must hold together: the engine runs, a row is being sent and the user hasn't
// paused. The pause is lifted before the engine is stopped, so each refusal has one cause.
TEST(BackupStatusTest, SpeedIsNeededOnlyWhileSendingUnpaused) {
  BackupStatus s = sendingAccount();
  s.running = true;
  s.sendingCount = 1;
  EXPECT_TRUE(needsSpeed(s));
  s.userPaused = true;
  EXPECT_FALSE(needsSpeed(s));
  s.userPaused = false;
  s.running = false;
  EXPECT_FALSE(needsSpeed(s));
}

using Notices = std::vector<BackupNotice>;

struct NoticeCase {
  const char* name;
  std::function<void(BackupStatus&)> change;
  // Compared as a whole vector, so order, kinds and keys must all match and an extra card fails
  // the case.
  Notices expected;
};

TEST(BackupStatusTest, NoticesComeInTheirOrderWithTheirKeys) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
  // The limit itself counts as stalled, while a last sending 1 ms later does not. The age runs
  // from lastSentAt, or from enabledAt when nothing was ever sent, and that same instant in
  // milliseconds goes into the key. A new sending therefore gives any later stall a new key.
  const QDateTime sevenDaysAgo = now.addMSecs(-kBackupStalledAfterMs);
  const NoticeCase cases[] = {
      {"signed out", [](BackupStatus& s) { s = BackupStatus::signedOut(); }, {}},
      {"nothing to say", [](BackupStatus&) {}, {}},
      {"session lost before loading",
       [](BackupStatus& s) {
         // A lost session silences the rest: quotaFull is set too, but only the sign-in card
         // appears. It also doesn't wait for the status to load.
         s.lastError = "session_lost";
         s.loaded = false;
         s.quotaFull = true;
       },
       {{BackupCardKind::signIn, "sign_in"}}},
      {"over quota, also with backup off",
       [](BackupStatus& s) {
         s.enabled = false;
         s.quotaBytes = 1000;
         s.usedBytes = 1001;
       },
       {{BackupCardKind::overQuota, "over_quota:1000"}}},
      {"over quota with the engine's flag: no full card",
       [](BackupStatus& s) {
         // Both conditions for a storage card hold here. The over-quota card takes the place of
         // the full one, so the user isn't told twice.
         s.quotaFull = true;
         s.quotaBytes = 1000;
         s.usedBytes = 1001;
       },
       {{BackupCardKind::overQuota, "over_quota:1000"}}},
      {"engine full with quota 0",
       [](BackupStatus& s) {
         // 0 used is not above a quota of 0, so this isn't over quota. The engine's flag alone
         // brings the full card, with the quota in its key.
         s.quotaFull = true;
         s.quotaBytes = 0;
         s.usedBytes = 0;
       },
       {{BackupCardKind::full, "full:0"}}},
      {"stalled exactly 7 days",
       [&](BackupStatus& s) { s.lastSentAt = sevenDaysAgo; },
       {{BackupCardKind::stalled, "stalled:" + QString::number(sevenDaysAgo.toMSecsSinceEpoch())}}},
      {"7 days minus 1 ms", [&](BackupStatus& s) { s.lastSentAt = sevenDaysAgo.addMSecs(1); }, {}},
      {"stalled since turned on when nothing was ever sent",
       [&](BackupStatus& s) { s.enabledAt = sevenDaysAgo.addDays(-1); },
       {{BackupCardKind::stalled,
         "stalled:" + QString::number(sevenDaysAgo.addDays(-1).toMSecsSinceEpoch())}}},
      {"old but nothing pending",
       [&](BackupStatus& s) {
         // Old enough to be stalled, but with nothing left to send there is nothing to warn about.
         s.lastSentAt = sevenDaysAgo;
         s.pendingCount = 0;
       },
       {}},
      {"deleted elsewhere and off",
       [](BackupStatus& s) {
         // The card needs both fields, as the next case shows: with backup on again the flag alone
         // gives none. The key names the account.
         s.enabled = false;
         s.deletedElsewhere = true;
       },
       {{BackupCardKind::deletedElsewhere, "deleted:acc-1"}}},
      {"deleted elsewhere but on again", [](BackupStatus& s) { s.deletedElsewhere = true; }, {}},
      {"budget already over",
       [&](BackupStatus& s) {
         // A resume time equal to now already counts as past, so the budget card needs one that is
         // still ahead.
         s.wait = BackupWait::budget;
         s.resumeAt = now;
       },
       {}},
  };
  for (const auto& c : cases) {
    BackupStatus s = sendingAccount();
    c.change(s);
    EXPECT_EQ(backupNotices(s, now), c.expected) << c.name;
  }
}

TEST(BackupStatusTest, BudgetKeyCarriesTheLocalResumeDayWithoutZeros) {
  // 5 January 2027 at 00:30 here, whatever zone the machine runs in.
  const QDateTime resume(QDate(2027, 1, 5), QTime(0, 30), Qt::LocalTime);
  BackupStatus s = sendingAccount();
  s.wait = BackupWait::budget;
  // Handed over in UTC, so the key is right only if the day is taken after converting back to
  // local time. One hour east of UTC, 00:30 is 23:30 of the day before in UTC, and the key would
  // otherwise name the wrong day.
  s.resumeAt = resume.toUTC();
  // One hour before the resume time, so the wait is still running and the card is due.
  const Notices notices = backupNotices(s, resume.addSecs(-3600));
  EXPECT_EQ(notices, (Notices{{BackupCardKind::budget, "budget:2027-1-5"}}));
}

// Rows go through the tally one by one, and fromParts() then combines the tally with settings,
// engine and head. Six states count as pending: sending, confirming, waiting, budget wait, failed
// and preparing. Done, too large and excluded rows don't.
TEST(BackupStatusTest, RowsAreCountedByState) {
  struct Row {
    BackupItemState state;
    std::optional<QString> reason;
    qint64 bytes;
    qint64 bytesSent;
  };
  const Row rows[] = {
      {BackupItemState::sending, {}, 100, 130},  // sent more than its size: nothing left
      {BackupItemState::confirming, {}, 100, 40},
      {BackupItemState::waiting, {}, 7, 0},
      {BackupItemState::budgetWait, {}, 8, 0},
      {BackupItemState::failed, "network", 9, 5},
      {BackupItemState::preparing, {}, 10, 0},
      {BackupItemState::done, {}, 500, 500},
      {BackupItemState::tooLarge, {}, 5'000'000'000, 0},
      {BackupItemState::excluded, "quotaFull", 11, 0},
      {BackupItemState::excluded, "noSuchReason", 12, 0},
  };
  BackupQueueTally tally;
  for (const Row& r : rows) tally.add(r.state, r.reason, r.bytes, r.bytesSent);
  // Settings are left at their defaults, which means off, and no quota is given, as when no head
  // has been read.
  BackupStatusParts parts;
  parts.accountId = "acc-1";
  parts.queue = tally;
  parts.userPaused = true;  // off: not paused
  const BackupStatus s = BackupStatus::fromParts(parts);
  EXPECT_EQ(s.pendingCount, 6);
  // Partly sent rows count only their rest, 100 - 40 = 60, and never less than 0. The failed row
  // counts its full 9 bytes although 5 were sent. The sum is 94.
  EXPECT_EQ(s.pendingBytes, 0 + 60 + 7 + 8 + 9 + 10);
  // The confirming row is counted as sending too.
  EXPECT_EQ(s.sendingCount, 2);
  EXPECT_EQ(s.preparingCount, 1);
  EXPECT_EQ(s.failedCount, 1);
  EXPECT_EQ(s.doneCount, 1);
  EXPECT_EQ(s.tooLargeCount, 1);
  // The row with the unknown reason is dropped and not filed under some other reason.
  EXPECT_EQ(s.exclusionCounts, (QMap<BackupExclusion, qint64>{{BackupExclusion::quotaFull, 1}}));
  EXPECT_FALSE(s.userPaused);
  EXPECT_FALSE(s.loaded);  // no head and the engine allows: loading
  EXPECT_TRUE(s.mediaAllowed);

  // The engine's refusal is an answer in itself: the status counts as loaded without any head.
  parts.engine.notAllowed = true;
  const BackupStatus notAllowed = BackupStatus::fromParts(parts);
  EXPECT_TRUE(notAllowed.loaded);
  EXPECT_EQ(backupPanelStateOf(notAllowed), BackupHeadline::notAllowed);
  // Cleared first, so that the quota of 0 has to lead to the same headline without the engine's
  // help.
  parts.engine.notAllowed = false;
  parts.quotaBytes = 0;
  parts.usedBytes = 0;
  EXPECT_EQ(backupPanelStateOf(BackupStatus::fromParts(parts)), BackupHeadline::notAllowed);
}

}  // namespace
