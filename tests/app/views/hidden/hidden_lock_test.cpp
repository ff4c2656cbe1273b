// The Hidden section's lock on a fake platform authenticator, with manual time for the
// inactivity timer and a real preferences file for the lock delay.

#include "app/kit/base/timer_scheduler.h"
#include "app/l10n/app/app_localizations.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "app/views/hidden/hidden_lock_controller.h"
#include "app/views/hidden/hidden_section_notice.h"
#include "app/views/hidden/idle_timer.h"
#include "app/views/hidden/local_authenticator.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <optional>

using namespace vellora;
using namespace vellora::views;
using namespace std::chrono_literals;
using vellora::testing::await;
using vellora::testing::LogCapture;
using vellora::testing::spinUntil;

namespace {

// Answers each prompt when the test says how it ended.
class FakeAuthenticator final : public LocalAuthenticator {
 public:
  // Counts prompts for the whole life of the fake and is not reset, so `calls > 0` holds from the
  // first prompt on. A test that waits for a later prompt must look at `answered` as well.
  int calls = 0;
  QString lastReason;
  bool answered = false;
  std::exception_ptr outcome;  // none: the owner was confirmed

  // Suspends in 1 ms sleeps until answer() has set the flag, so the prompt stays open for as long
  // as the test leaves it and the event loop keeps running meanwhile. It then either returns
  // normally, which means the owner was confirmed, or throws the stored error into the awaiting
  // caller.
  QCoro::Task<> authenticate(QString reason) override {
    ++calls;
    lastReason = reason;
    // A second prompt must wait for its own answer: the `true` left by the previous one would end
    // the loop at once.
    answered = false;
    while (!answered) co_await QCoro::sleepFor(1ms);
    if (outcome) std::rethrow_exception(outcome);
  }
  // Without an argument it stores a null exception_ptr, which also clears the error of an earlier
  // prompt.
  void answer(std::exception_ptr error = {}) {
    outcome = std::move(error);
    answered = true;
  }
};

// Member order matters here. Later members take references to earlier ones, and destruction runs
// in reverse, so the controller goes before the timer, the preferences and the store it uses, and
// the temporary folder goes last.
struct LockRig {
  QTemporaryDir dir;
  shell::PreferenceStore store{
      std::make_shared<shell::PreferencesFile>(dir.filePath("preferences.json"))};
  shell::DesktopPreferences preferences{store};
  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  IdleTimer idle{timers};
  std::shared_ptr<FakeAuthenticator> platform = std::make_shared<FakeAuthenticator>();
  HiddenLockController lock{platform, idle, preferences};

  // Leaves the rig inside the section, still locked, with the given delay loaded. A test about
  // being outside has to call leaveSection() first.
  explicit LockRig(int minutes = 5) {
    // The save is awaited before reloadLockDuration(), so the controller reads this delay and not
    // an earlier value.
    await(preferences.setHiddenLockMinutes(minutes));
    lock.enterSection();
    await(lock.reloadLockDuration());
  }

  // Starts an unlock whose answer the test gives later; its result lands in `result`.
  QCoro::Task<> start(std::optional<HiddenUnlockResult>& result) {
    // QCoro tasks begin running when they are called, so the request has already been made when
    // start() returns. `result` is held by reference across the suspension and must outlive the
    // returned task.
    auto asking = lock.unlock(QStringLiteral("To see your hidden items"));
    result = co_await std::move(asking);
  }

  // Runs one whole prompt: ask, wait until the fake is asking, answer, wait for the result. The
  // section must be locked, since an open one answers without a prompt and the first wait would
  // find nothing.
  HiddenUnlockResult unlockWith(std::exception_ptr error = {}) {
    std::optional<HiddenUnlockResult> result;
    auto running = start(result);
    // Both halves are needed. On a second unlock `calls` is already 1 and `answered` is still true
    // from the first, so the wait ends when authenticate() clears the flag.
    EXPECT_TRUE(spinUntil([&] { return platform->calls > 0 && !platform->answered; }));
    platform->answer(error);
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
    // If no result came, the expectation above has already recorded it; the fallback avoids
    // reading an empty optional.
    return result.value_or(HiddenUnlockResult::failed);
  }
};

}  // namespace

TEST(HiddenLock, UnlockingThenLeavingLocksAndComingBackAsksAgain) {
  LockRig rig;
  EXPECT_EQ(rig.unlockWith(), HiddenUnlockResult::unlocked);
  EXPECT_EQ(rig.platform->lastReason, "To see your hidden items");
  EXPECT_TRUE(rig.lock.unlocked().value());
  EXPECT_TRUE(rig.lock.armed());
  // 5 minutes × 60'000 ms.
  EXPECT_EQ(rig.idle.durationMs(), 300'000);
  // Already open: answered at once, no prompt.
  EXPECT_EQ(await(rig.lock.unlock(QStringLiteral("r"))), HiddenUnlockResult::unlocked);
  EXPECT_EQ(rig.platform->calls, 1);

  // Leaving locks at once and stops the countdown too, so no expiry is left pending for a section
  // that is already closed.
  rig.lock.leaveSection();
  EXPECT_FALSE(rig.lock.unlocked().value());
  EXPECT_FALSE(rig.idle.running());
  rig.lock.enterSection();
  EXPECT_EQ(rig.unlockWith(), HiddenUnlockResult::unlocked);
  EXPECT_EQ(rig.platform->calls, 2);
}

TEST(HiddenLock, WithoutKeysOrPointerItLocksAfterTheDelayAndActivityRestartsIt) {
  LockRig rig(1);
  ASSERT_EQ(rig.unlockWith(), HiddenUnlockResult::unlocked);
  rig.timers.advanceMs(59'000);
  rig.idle.noteActivity();  // a key at 59 s
  // Now 118'999 ms after the unlock, nearly twice the one-minute delay, but 59'999 ms after the
  // key press. The section is still open because the activity started the count afresh.
  rig.timers.advanceMs(59'999);
  EXPECT_TRUE(rig.lock.unlocked().value());
  // This millisecond completes 60'000 ms without activity.
  rig.timers.advanceMs(1);
  EXPECT_FALSE(rig.lock.unlocked().value());
  EXPECT_FALSE(rig.lock.armed());
  // Expired: activity restarts nothing until the next unlock.
  rig.idle.noteActivity();
  EXPECT_FALSE(rig.idle.running());
}

TEST(HiddenLock, AShorterDelaySavedWhileOpenCountsFromTheSave) {
  LockRig rig(30);
  ASSERT_EQ(rig.unlockWith(), HiddenUnlockResult::unlocked);
  // Ten of the thirty minutes are used up. Counted from the unlock, the new one-minute delay would
  // be over already; the checks below show that it starts at the save.
  rig.timers.advanceMs(10 * 60'000);
  await(rig.preferences.setHiddenLockMinutes(1));
  // Comes after the awaited save, so the countdown restarts with the one-minute delay.
  await(rig.lock.rearm());
  rig.timers.advanceMs(59'999);
  EXPECT_TRUE(rig.lock.unlocked().value());
  rig.timers.advanceMs(1);
  EXPECT_FALSE(rig.lock.unlocked().value());
}

TEST(HiddenLock, TwoQuickRequestsShareOnePromptAndItsResult) {
  LockRig rig;
  std::optional<HiddenUnlockResult> first, second;
  auto a = rig.start(first);
  // Made while the first request is still unanswered, so it joins that prompt. One answer then
  // fills both results and `calls` stays at 1.
  auto b = rig.start(second);
  ASSERT_TRUE(spinUntil([&] { return rig.platform->calls > 0; }));
  rig.platform->answer();
  ASSERT_TRUE(spinUntil([&] { return first && second; }));
  EXPECT_EQ(rig.platform->calls, 1);
  EXPECT_EQ(*first, HiddenUnlockResult::unlocked);
  EXPECT_EQ(*second, HiddenUnlockResult::unlocked);
}

TEST(HiddenLock, LeavingDuringThePromptCancelsAndStaysLocked) {
  LockRig rig;
  std::optional<HiddenUnlockResult> result;
  auto running = rig.start(result);
  ASSERT_TRUE(spinUntil([&] { return rig.platform->calls > 0; }));
  // The order is the point: the section is left first, then the owner is confirmed. A late success
  // must not open a section that is no longer shown, nor start its timer.
  rig.lock.leaveSection();
  rig.platform->answer();
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, HiddenUnlockResult::cancelled);
  EXPECT_FALSE(rig.lock.unlocked().value());
  EXPECT_FALSE(rig.idle.running());
}

// What each platform answer becomes, and which ones leave a failure line.
TEST(HiddenLock, PlatformAnswersBecomeResults) {
  struct Case {
    QString code;
    HiddenUnlockResult result;
    // Also the expected value of unlocked(): in this table the section opens just for the two
    // codes that mean the device has no lock set up.
    bool opensUnsecured;
    bool failureLine;
  };
  const std::vector<Case> cases{
      {"userCancel", HiddenUnlockResult::cancelled, false, false},
      {"systemCancel", HiddenUnlockResult::cancelled, false, false},
      {"appCancel", HiddenUnlockResult::cancelled, false, false},
      {"timeout", HiddenUnlockResult::cancelled, false, false},
      {"userFallback", HiddenUnlockResult::cancelled, false, false},
      {"noCredentialsSet", HiddenUnlockResult::deviceNotSecured, true, false},
      {"noBiometricsEnrolled", HiddenUnlockResult::deviceNotSecured, true, false},
      {"biometryLockout", HiddenUnlockResult::failed, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.toStdString());
    // A new rig for each code, so an open section from one case can't answer the next without a
    // prompt.
    LockRig rig;
    // Created after the rig, so the platform error is the first line captured.
    LogCapture log;
    const auto result = rig.unlockWith(convertPlatformAuthError({c.code, "m", "d"}));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(rig.lock.openedUnsecured().value(), c.opensUnsecured);
    EXPECT_EQ(rig.lock.unlocked().value(), c.opensUnsecured);
    // The platform's error is written once as its own text, whatever it becomes.
    EXPECT_EQ(log.lines.value(0), "ocultos: PlatformAuthError(" + c.code + ", m, d)");
    EXPECT_EQ(log.lines.contains("ocultos: falha na autenticação: LocalAuthFailure"),
              c.failureLine);
  }
}

TEST(HiddenLock, NoPasswordWhileOutsideTheSectionOpensNothing) {
  LockRig rig;
  std::optional<HiddenUnlockResult> result;
  auto running = rig.start(result);
  ASSERT_TRUE(spinUntil([&] { return rig.platform->calls > 0; }));
  rig.lock.leaveSection();
  // The same code gives deviceNotSecured and opens the section in the table above. Here the
  // section has been left, so the answer counts as cancelled.
  rig.platform->answer(convertPlatformAuthError({"noCredentialsSet", "", ""}));
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, HiddenUnlockResult::cancelled);
  EXPECT_FALSE(rig.lock.openedUnsecured().value());
}

// This system has no local authentication: asking fails with "notAvailable", and the section
// opens without a lock instead, with no inactivity timer.
TEST(HiddenLock, OnThisSystemTheSectionOpensWithoutALock) {
  LogCapture log;
  try {
    await(makeLocalAuthenticator()->authenticate(QStringLiteral("r")));
    ADD_FAILURE() << "no error";
  } catch (const LocalAuthFailure& failure) {
    EXPECT_EQ(failure.code(), "notAvailable");
  }
  LockRig rig;
  // The rig starts inside the section, so it has to leave before the refusal outside can be
  // checked.
  rig.lock.leaveSection();
  rig.lock.openWithoutLock();
  EXPECT_FALSE(rig.lock.unlocked().value()) << "only while in the section";
  rig.lock.enterSection();
  rig.lock.openWithoutLock();
  EXPECT_TRUE(rig.lock.unlocked().value());
  EXPECT_FALSE(rig.lock.armed());
  EXPECT_FALSE(rig.idle.running());
  rig.lock.leaveSection();
  EXPECT_FALSE(rig.lock.unlocked().value());
  // openWithoutLock() opens the section without asking the authenticator.
  EXPECT_EQ(rig.platform->calls, 0);
}

TEST(HiddenLock, TheNoticeOverTheHiddenSection) {
  const auto texts = l10n::lookupAppLocalizations(l10n::LocaleId{"en", {}, {}});
  const auto hidden = shell::LibrarySection::of(shell::SectionKind::hidden);
  const auto timeline = shell::LibrarySection();
  struct Case {
    const char* name;
    shell::LibrarySection section;
    // `linux` is a predefined macro in GNU language modes on Linux, so a member with the plain
    // name would not compile there.
    bool linux_;
    bool unlocked;
    bool unsecured;
    QSet<QString> dismissed;
    QString id;
  };
  // On Linux the notice doesn't depend on the lock state. Elsewhere it needs an open section that
  // was opened unsecured. A dismissed id or another section suppresses it, even with all three
  // flags set.
  const std::vector<Case> cases{
      {"linux", hidden, true, false, false, {}, "hidden-linux"},
      {"linux dismissed", hidden, true, true, false, {"hidden-linux"}, ""},
      {"other section", timeline, true, true, true, {}, ""},
      {"no password", hidden, false, true, true, {}, "hidden-not-secured"},
      {"no password, locked", hidden, false, false, true, {}, ""},
      {"no password, dismissed", hidden, false, true, true, {"hidden-not-secured"}, ""},
      {"secured", hidden, false, true, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto notice =
        hiddenSectionNotice(*texts, c.section, c.linux_, c.unlocked, c.unsecured, c.dismissed);
    EXPECT_EQ(notice ? notice->id : QString(), c.id);
  }
  EXPECT_EQ(hiddenSectionNotice(*texts, hidden, true, false, false, {})->message,
            "Locking is not available on this computer.");
}
