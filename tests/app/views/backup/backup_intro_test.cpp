// The "Before you start" introduction: when the window offers it, what its dialog shows over
// slowed, failing and empty estimates, and what the presenter stores, toasts and logs. With
// VELLORA_GRAB_DIR set, the dialog is grabbed light and dark.

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/activity_indicator.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_count.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/qf/checkbox.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/l10n/number_format.h"
#include "app/views/backup/backup_intro_dialog.h"
#include "app/views/backup/backup_intro_gate.h"
#include "app/views/backup/backup_intro_presenter.h"
#include "tests/app/views/albums/album_test_window.h"
#include "tests/support/async.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <coroutine>
#include <deque>
#include <map>
#include <stdexcept>

using namespace vellora;
using namespace vellora::views;
using vellora::testing::spinUntil;
using vellora::views::testing::EnglishWindow;

namespace {

// Thrown by the fakes below. The log lines the tests expect end in this type's name, so renaming
// it breaks them; the text "refused" does not appear there.
struct StoreRefused : std::runtime_error {
  StoreRefused() : std::runtime_error("refused") {}
};

// ---- the window's conditions ----

struct GateRig {
  bool modalOpen = false;
  bool shown = true;
  bool readFails = false;
  QSet<QString> answered;
  // The accounts whose stored answer was read, in order. It separates "not asked" from "asked, and
  // not answered yet", which the number of intros alone cannot show.
  QStringList asked;
  int intros = 0;
  QStringList logLines;
  // Declared after logLines, which the sink writes to. The sink holds this rig, so the destructor
  // has to put the previous one back.
  core::LogSink previousSink = core::setLogSink([this](const QString& line) { logLines << line; });
  BackupIntroGate gate{{
      .modalOpen = [this] { return modalOpen; },
      .isIntroAnswered = [this](QString account) -> QCoro::Task<bool> {
        // Noted before the failure, so a refused read counts as asked too.
        asked << account;
        if (readFails) throw StoreRefused();
        const bool stored = answered.contains(account);
        co_return stored;
      },
      .windowShown = [this] { return shown; },
      .showIntro = [this] { ++intros; },
  }};
  ~GateRig() { core::setLogSink(previousSink); }
  void consider(const BackupIntroCandidate& status) {
    // Runs the gate's task to its end, so the counters can be checked on the next line.
    vellora::testing::await(gate.maybeShowBackupIntro(status));
  }
};

// A status that meets every condition; the cases change one thing in it. The flags are given by
// position and are all bools, so reordering the fields of BackupIntroCandidate would still compile
// and change what this means.
BackupIntroCandidate candidate(const QString& account) {
  return {account, true, true, true, false, false};
}

TEST(BackupIntroGateTest, OffersTheIntroOnlyForASignedInLoadedAllowedAccountWithBackupOff) {
  struct Case {
    const char* name;
    BackupIntroCandidate status;
    bool offered;
  };
  // Breaks a single condition of a good status, so a failing case points at the condition the gate
  // missed.
  auto with = [](auto change) {
    BackupIntroCandidate c = candidate("A");
    change(c);
    return c;
  };
  const Case cases[] = {
      {"backup off", candidate("A"), true},
      {"backup already on", with([](auto& c) { c.enabled = true; }), false},
      {"deleted elsewhere", with([](auto& c) { c.deletedElsewhere = true; }), false},
      {"not loaded yet", with([](auto& c) { c.loaded = false; }), false},
      {"media not allowed", with([](auto& c) { c.mediaAllowed = false; }), false},
      {"signed out", with([](auto& c) { c.signedIn = false; }), false},
      {"no account", with([](auto& c) { c.accountId.reset(); }), false},
  };
  for (const Case& c : cases) {
    // A new rig for each case: they all use account "A", and a gate that remembered it from an
    // earlier case would offer nothing.
    GateRig rig;
    rig.consider(c.status);
    EXPECT_EQ(rig.intros, c.offered ? 1 : 0) << c.name;
    // A status that does not qualify leaves the account to be considered later.
    EXPECT_EQ(rig.gate.lastIntroAccount().has_value(), c.offered) << c.name;
  }
}

TEST(BackupIntroGateTest, AnAccountIsConsideredOncePerWindowAndAnotherAccountAgain) {
  GateRig rig;
  rig.answered = {"B"};
  rig.consider(candidate("A"));
  rig.consider(candidate("A"));
  EXPECT_EQ(rig.intros, 1);
  // Answered: no dialog, and the window does not ask again for it.
  rig.consider(candidate("B"));
  rig.consider(candidate("B"));
  EXPECT_EQ(rig.intros, 1);
  // Four calls but two reads: the second call for the same account stops at the remembered id
  // before the store is asked.
  EXPECT_EQ(rig.asked, (QStringList{"A", "B"}));
  // Switching back to A offers it again (the window remembers the last account only).
  rig.consider(candidate("A"));
  EXPECT_EQ(rig.intros, 2);
}

TEST(BackupIntroGateTest, AnOpenModalHoldsTheIntroUntilItCloses) {
  GateRig rig;
  rig.modalOpen = true;
  rig.consider(candidate("A"));
  EXPECT_EQ(rig.intros, 0);
  // The modal is checked before the store is read and before the account is remembered. Otherwise
  // the same account could not get its intro once the modal has closed.
  EXPECT_TRUE(rig.asked.isEmpty());
  rig.modalOpen = false;
  rig.consider(candidate("A"));
  EXPECT_EQ(rig.intros, 1);
}

TEST(BackupIntroGateTest, AFailedReadIsLoggedAndOffersNothingAndAGoneWindowNothingEither) {
  GateRig rig;
  rig.readFails = true;
  rig.consider(candidate("A"));
  EXPECT_EQ(rig.intros, 0);
  EXPECT_EQ(rig.logLines,
            QStringList{"janela: a resposta do Antes de começar não foi lida: StoreRefused"});
  rig.readFails = false;
  rig.shown = false;
  // Another account than the one above, so that having considered "A" already cannot be the reason
  // why nothing is offered.
  rig.consider(candidate("B"));
  EXPECT_EQ(rig.intros, 0);
}

// ---- the dialog and the presenter ----

library::LibraryRoot introRoot(const QString& id, const QString& name) {
  library::LibraryRoot root;
  root.id = id;
  root.path = "/photos/" + name;
  root.displayName = name;
  return root;
}

backup::FolderEstimate folder(const library::LibraryRoot& root, bool included, qint64 sendCount,
                              qint64 sendBytes) {
  backup::FolderEstimate f;
  f.root = root;
  f.included = included;
  // The totals are larger than what is left to send, so a label built from the wrong pair shows:
  // with 1234 to send the folder holds 1236 items. With 0 to send it still holds 2, which makes it
  // "nothing to upload" and not an empty folder.
  f.itemCount = sendCount + 2;
  f.bytes = sendBytes + 2000;
  f.sendCount = sendCount;
  f.sendBytes = sendBytes;
  return f;
}

// One estimate request the test answers when it wants to.
struct PendingEstimate {
  backup::BackupSettings settings;
  // The outer optional is empty until the test has answered.
  std::optional<std::optional<backup::BackupEstimate>> answer;  // inner none: fails
  std::coroutine_handle<> waiter;

  void finish(std::optional<backup::BackupEstimate> result) {
    answer = std::move(result);
    // The estimate's coroutine continues inside this call. The handle is taken out first, so a
    // second finish cannot resume it again.
    if (auto handle = std::exchange(waiter, {})) handle.resume();
  }
};

// The pointer is taken by value so that the coroutine's frame keeps the request alive while it is
// suspended; the awaiter itself holds only a plain pointer.
QCoro::Task<backup::BackupEstimate> awaitPendingEstimate(std::shared_ptr<PendingEstimate> p) {
  struct Awaiter {
    PendingEstimate* pending;
    bool await_ready() const { return pending->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { pending->waiter = handle; }
    void await_resume() const {}
  };
  co_await Awaiter{p.get()};
  // Thrown after the wait, so the failure reaches the dialog through the awaited task and not from
  // the call that asked for the estimate.
  if (!*p->answer) throw StoreRefused();
  const backup::BackupEstimate result = **p->answer;
  co_return result;
}

struct IntroRig : EnglishWindow {
  // The order of these three matters: the scheduler refers to the clock and the toasts to the
  // scheduler. No test here moves the clock.
  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  kit::MgToastController toasts{timers};
  library::LibraryRoot rootA = introRoot("aaaa", "Pictures");
  library::LibraryRoot rootB = introRoot("bbbb", "Camera");
  std::vector<library::LibraryRoot> roots{rootA, rootB};
  backup::BackupSettings stored;
  // Every request in the order it was made, answered ones included, so the index keeps counting
  // when a second dialog opens on the same rig.
  std::deque<std::shared_ptr<PendingEstimate>> estimates;
  bool readFails = false;
  bool answerFails = false;
  // Counts attempts: it goes up before a refused write throws.
  int answers = 0;
  std::vector<backup::BackupSettings> saved;
  QStringList logLines;
  core::LogSink previousSink = core::setLogSink([this](const QString& line) { logLines << line; });
  // Empty while the presenter's show is still running.
  std::optional<bool> presenterAnswer;

  IntroRig() {
    stored.videos = false;  // the other switches travel through the dialog unchanged
    // The folder rootB starts left out, unless a test opens the dialog with other settings.
    stored.excludedFolders = {"bbbb"};
  }
  ~IntroRig() { core::setLogSink(previousSink); }

  // The functions refer to the rig and read its fields at each call, so a test can change the
  // roots or switch on a failure while the dialog is open.
  BackupIntroFacade facade() {
    return {
        .readAccountBackupSettings = [this]() -> QCoro::Task<backup::BackupSettings> {
          if (readFails) throw StoreRefused();
          const backup::BackupSettings copy = stored;
          co_return copy;
        },
        .estimateBackup =
            [this](backup::BackupSettings settings) {
              // This is a plain function, not a coroutine: the request is in the list before the
              // task is returned, and the test can find it as soon as the dialog has asked.
              auto pending = std::make_shared<PendingEstimate>();
              pending->settings = std::move(settings);
              estimates.push_back(pending);
              return awaitPendingEstimate(pending);
            },
        .markIntroAnswered = [this]() -> QCoro::Task<> {
          ++answers;
          if (answerFails) throw StoreRefused();
          co_return;
        },
        .roots = [this]() -> QCoro::Task<std::vector<library::LibraryRoot>> {
          const std::vector<library::LibraryRoot> copy = roots;
          co_return copy;
        },
        .saveSettings = [this](backup::BackupSettings settings) -> QCoro::Task<> {
          saved.push_back(settings);
          co_return;
        },
    };
  }

  backup::BackupEstimate twoFolders(bool aIncluded, bool bIncluded) const {
    backup::BackupEstimate e;
    e.folders = {folder(rootA, aIncluded, 1234, 5'600'000), folder(rootB, bIncluded, 0, 0)};
    return e;
  }

  void present(BackupIntroPresenter& presenter) {
    // The lambda captures nothing, since it is gone while its coroutine is still suspended. What
    // the coroutine needs comes in as parameters: the task is moved into its frame, and the
    // reference is to a member of the rig.
    [](QCoro::Task<bool> task, std::optional<bool>& into) -> QCoro::Task<> {
      into = co_await task;
    }(presenter.show(&window), presenterAnswer);
    settle();
  }
  void openDialog(backup::BackupSettings settings) {
    auto showing = showBackupDialog(&window, facade(), std::move(settings));
    [](QCoro::Task<std::optional<backup::BackupSettings>> task,
       std::optional<std::optional<backup::BackupSettings>>& into) -> QCoro::Task<> {
      into = co_await task;
    }(std::move(showing), dialogResult);
    settle();
  }
  // The outer optional is empty until the dialog's task has finished; the inner one holds the
  // settings that Start hands back.
  std::optional<std::optional<backup::BackupSettings>> dialogResult;

  BackupIntroDialog* body() const { return window.findChild<BackupIntroDialog*>(); }
  // Found by position: Start is the last button of the topmost dialog and Not now the first. Gives
  // null when no dialog is on top.
  kit::MgButton* startButton() const {
    auto* route = qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&window)->topModal());
    return route ? qobject_cast<kit::MgDialog*>(route->dialog())->buttons().back() : nullptr;
  }
  kit::MgButton* notNowButton() const {
    auto* route = qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&window)->topModal());
    return route ? qobject_cast<kit::MgDialog*>(route->dialog())->buttons().front() : nullptr;
  }
  // The visible widget of that key in the dialog's current content.
  template <typename W = QWidget>
  W* shownChild(const QString& key) const {
    // Several widgets may carry the same key, so hidden ones are passed over and the first one
    // visible in the window is taken.
    for (W* w : window.findChildren<W*>(key)) {
      if (w->isVisibleTo(&window)) return w;
    }
    return nullptr;
  }
  // Empty also when no label with that key is visible, which is how the tests check that a line is
  // not shown.
  QString shownText(const QString& key) const {
    if (auto* label = shownChild<QLabel>(key)) return label->text();
    return {};
  }
  void click(QWidget* widget) {
    // A failed ASSERT leaves this function only; the calling test goes on after the click.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, widget->height() / 2));
    settle();
  }
  QStringList toastTexts() const {
    QStringList texts;
    for (const kit::MgToast& toast : *toasts.toasts()) {
      texts << QString("%1 %2").arg(core::enumText(toast.kind), toast.message);
    }
    return texts;
  }
};

TEST(BackupIntroDialogTest, OnlyTheEstimateOfTheLastToggleIsShown) {
  IntroRig rig;
  backup::BackupSettings opened = rig.stored;
  // Both folders start included, so the two clicks below leave them out one after the other.
  opened.excludedFolders = {};
  rig.openDialog(opened);
  ASSERT_NE(rig.body(), nullptr);
  EXPECT_EQ(rig.body()->width() > 0, true);
  // Until the first estimate: the progress indicator, and Start waits.
  EXPECT_NE(rig.shownChild<kit::MgActivityIndicator>(QString()), nullptr);
  EXPECT_FALSE(rig.startButton()->hasPress());
  ASSERT_EQ(rig.estimates.size(), 1u);
  // The estimate is asked for with backup switched on, as Start would save it.
  EXPECT_TRUE(rig.estimates[0]->settings.enabled);
  rig.estimates[0]->finish(rig.twoFolders(true, true));
  rig.settle();
  EXPECT_EQ(rig.shownChild<kit::QfCheckbox>("backup-intro-folder-aaaa")->label(),
            u"Pictures · 1,234 items · 5.6 MB"_qs);
  EXPECT_EQ(rig.shownChild<kit::QfCheckbox>("backup-intro-folder-bbbb")->label(),
            u"Camera · nothing to upload"_qs);

  // Two quick toggles; the later request answers first, the earlier one after it.
  rig.click(rig.shownChild("backup-intro-folder-aaaa"));
  rig.click(rig.shownChild("backup-intro-folder-bbbb"));
  ASSERT_EQ(rig.estimates.size(), 3u);
  EXPECT_EQ(rig.estimates[1]->settings.excludedFolders, (QSet<QString>{"aaaa"}));
  // The second toggle builds on the first although that one's estimate has not arrived: the choice
  // is kept by the dialog and not taken from the answers.
  EXPECT_EQ(rig.estimates[2]->settings.excludedFolders, (QSet<QString>{"aaaa", "bbbb"}));
  backup::BackupEstimate last = rig.twoFolders(false, false);
  last.folders[0].sendCount = 7;
  rig.estimates[2]->finish(last);
  rig.settle();
  backup::BackupEstimate stale = rig.twoFolders(false, true);
  // 99 against 7 tells the two answers apart: if the late one were drawn, the label would read 99
  // items.
  stale.folders[0].sendCount = 99;
  rig.estimates[1]->finish(stale);
  rig.settle();
  EXPECT_EQ(rig.body()->estimate(), last);
  EXPECT_TRUE(
      rig.shownChild<kit::QfCheckbox>("backup-intro-folder-aaaa")->label().contains(u"7 items"_qs));
  EXPECT_EQ(rig.body()->excludedFolders(), (QSet<QString>{"aaaa", "bbbb"}));

  // Start closes with the opened settings switched on and the folders left out.
  rig.click(rig.startButton());
  ASSERT_TRUE(rig.dialogResult.has_value());
  ASSERT_TRUE(rig.dialogResult->has_value());
  // Made from the opened settings, so the videos switch that the rig turned off must come back
  // unchanged.
  backup::BackupSettings expected = opened;
  expected.enabled = true;
  expected.excludedFolders = {"aaaa", "bbbb"};
  EXPECT_EQ(**rig.dialogResult, expected);
}

TEST(BackupIntroDialogTest, TheQuotaLinesFollowTheFitAndHowItWorksComesLast) {
  IntroRig rig;
  rig.openDialog(rig.stored);
  backup::BackupEstimate e = rig.twoFolders(true, false);
  // Of 5 items 4 fit and the quota is 2,000,000,000 bytes, hence "2 GB" and "≈ 4 items".
  e.fit = {5, 2'500'000'000, 4, 95'000'000, 2'000'000'000, 1'900'000'000};
  rig.estimates[0]->finish(e);
  rig.settle();
  EXPECT_EQ(rig.shownText("backup-intro-quota"), u"Your quota: 2 GB"_qs);
  EXPECT_TRUE(rig.shownText("backup-intro-does-not-fit").contains(u"≈ 4 items"_qs))
      << rig.shownText("backup-intro-does-not-fit").toStdString();
  auto* how = rig.shownChild("backup-intro-how");
  ASSERT_NE(how, nullptr);
  QLayout* column = how->parentWidget()->layout();
  EXPECT_EQ(column->indexOf(how), column->count() - 1);
  // Everything fits: no warning; no quota: no quota line either.
  e.fit.fittingCount = 5;
  // The toggle serves to make the dialog ask again; the changed fit arrives with the new estimate.
  rig.body()->toggleFolder("bbbb", false);
  rig.estimates[1]->finish(e);
  rig.settle();
  EXPECT_FALSE(rig.shownText("backup-intro-quota").isEmpty());
  EXPECT_TRUE(rig.shownText("backup-intro-does-not-fit").isEmpty());
  // With a quota of 0 there is no limit to show, and the warning stays away even though 0 of 5
  // items are given as fitting.
  e.fit = {5, 2'500'000'000, 0, 0, 0, 0};
  rig.body()->toggleFolder("bbbb", true);
  rig.estimates[2]->finish(e);
  rig.settle();
  EXPECT_TRUE(rig.shownText("backup-intro-quota").isEmpty());
  EXPECT_TRUE(rig.shownText("backup-intro-does-not-fit").isEmpty());
}

TEST(BackupIntroDialogTest, NoRootsDisableStartAndAFailedEstimateEnablesIt) {
  {
    // This rig ends with its block, so its window is closed and its log sink replaced before the
    // second rig sets its own.
    IntroRig rig;
    rig.openDialog(rig.stored);
    rig.estimates[0]->finish(backup::BackupEstimate{});
    rig.settle();
    EXPECT_FALSE(rig.shownText("backup-intro-no-folders").isEmpty());
    EXPECT_FALSE(rig.startButton()->hasPress());
  }
  IntroRig rig;
  rig.openDialog(rig.stored);
  rig.estimates[0]->finish(std::nullopt);
  rig.settle();
  EXPECT_TRUE(rig.body()->estimateFailed());
  EXPECT_EQ(rig.shownChild<kit::MgActivityIndicator>(QString()), nullptr);
  // A failed estimate does not hold backup back: Start works without the numbers, unlike in the
  // case without folders.
  EXPECT_TRUE(rig.startButton()->hasPress());
  EXPECT_EQ(rig.logLines, QStringList{"backup: a estimativa falhou: StoreRefused"});
  // A later failure keeps the estimate on screen and raises the flag.
  rig.body()->toggleFolder("aaaa", true);
  rig.estimates[1]->finish(rig.twoFolders(true, false));
  rig.settle();
  EXPECT_FALSE(rig.body()->estimateFailed());
  rig.body()->toggleFolder("aaaa", false);
  rig.estimates[2]->finish(std::nullopt);
  rig.settle();
  EXPECT_TRUE(rig.body()->estimateFailed());
  // Still the estimate from the request before; the failure replaced nothing.
  EXPECT_EQ(rig.body()->estimate(), rig.twoFolders(true, false));
  EXPECT_NE(rig.shownChild("backup-intro-folder-aaaa"), nullptr);
}

TEST(BackupIntroPresenterTest, DismissingStoresTheAnswerOnlyAndStartSavesTheKeptFolders) {
  IntroRig rig;
  BackupIntroPresenter presenter(rig.facade(), rig.toasts);
  rig.present(presenter);
  rig.estimates[0]->finish(rig.twoFolders(true, false));
  rig.settle();
  rig.click(rig.notNowButton());
  ASSERT_TRUE(rig.presenterAnswer.has_value());
  EXPECT_FALSE(*rig.presenterAnswer);
  // Not now is an answer too. It is stored so that the intro is not offered again, while the
  // settings stay as they were.
  EXPECT_EQ(rig.answers, 1);
  EXPECT_TRUE(rig.saved.empty());
  EXPECT_TRUE(rig.toastTexts().isEmpty());

  // Start, with "bbbb" removed from the library while the dialog was open: its id is dropped.
  rig.presenterAnswer.reset();
  rig.present(presenter);
  rig.estimates[1]->finish(rig.twoFolders(true, false));
  rig.settle();
  // Changed after the estimate was drawn and before Start. The dialog still returns "bbbb" as left
  // out, and the presenter compares that with the roots of this moment: {"bbbb"} without the ids
  // that are gone is {}.
  rig.roots = {rig.rootA};
  rig.click(rig.startButton());
  ASSERT_TRUE(spinUntil([&] { return rig.presenterAnswer.has_value(); }));
  EXPECT_TRUE(*rig.presenterAnswer);
  // One from Not now and one from Start.
  EXPECT_EQ(rig.answers, 2);
  ASSERT_EQ(rig.saved.size(), 1u);
  backup::BackupSettings expected = rig.stored;
  expected.enabled = true;
  expected.excludedFolders = {};
  EXPECT_EQ(rig.saved[0], expected);
  EXPECT_EQ(rig.toastTexts(),
            QStringList{"MgToastKind.success Backup on. Vellora starts with the most recent "
                        "photos."});
}

TEST(BackupIntroPresenterTest, FailuresAreLoggedAndAFailedAnswerWriteShowsTheErrorToast) {
  IntroRig rig;
  BackupIntroPresenter presenter(rig.facade(), rig.toasts);
  rig.readFails = true;
  rig.present(presenter);
  // An empty optional is not equal to false, so this also checks that show has finished.
  EXPECT_EQ(rig.presenterAnswer, false);
  EXPECT_EQ(rig.body(), nullptr);
  EXPECT_EQ(rig.logLines, QStringList{"backup: as opções não foram lidas: StoreRefused"});

  rig.readFails = false;
  rig.answerFails = true;
  rig.logLines.clear();
  rig.presenterAnswer.reset();
  rig.present(presenter);
  // Index 0, because the failed read above ended before an estimate was requested.
  rig.estimates[0]->finish(rig.twoFolders(true, true));
  rig.settle();
  rig.click(rig.startButton());
  ASSERT_TRUE(spinUntil([&] { return rig.presenterAnswer.has_value(); }));
  EXPECT_FALSE(*rig.presenterAnswer);
  // The answer is written before the settings, and when that write is refused the settings are not
  // saved either.
  EXPECT_TRUE(rig.saved.empty());
  EXPECT_EQ(rig.logLines,
            QStringList{"backup: a resposta do Antes de começar não foi gravada: StoreRefused"});
  EXPECT_EQ(rig.toastTexts(),
            QStringList{"MgToastKind.error Couldn't save the settings. Try again."});
}

TEST(QuotaSizeTest, WholeGigabytesHaveNoFraction) {
  // Units are powers of 1000. Exact gigabytes lose the fraction, while one byte more rounds to
  // "2.0 GB". Smaller units keep theirs, as in "999.0 MB", and 1000 GB stays in gigabytes.
  const std::pair<qint64, QString> cases[] = {
      {2'000'000'000, u"2 GB"_qs},         {2'000'000'001, u"2.0 GB"_qs},
      {1'500'000'000, u"1.5 GB"_qs},       {999'000'000, u"999.0 MB"_qs},
      {1'000'000'000'000, u"1,000 GB"_qs}, {0, u"0 B"_qs},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(l10n::formatQuotaSize(bytes, nullptr, u"en"), text) << bytes;
  }
}

// Pictures to look at: the dialog with two folders, the quota and the does-not-fit line.
TEST(BackupIntroGrabTest, GrabsLightAndDark) {
  const QString grabs = qEnvironmentVariable("VELLORA_GRAB_DIR");
  if (grabs.isEmpty()) GTEST_SKIP() << "VELLORA_GRAB_DIR not set";
  QDir().mkpath(grabs);
  for (bool dark : {false, true}) {
    IntroRig rig;
    const kit::QfPalette& palette =
        dark ? kit::QfPalette::standardDark() : kit::QfPalette::standardLight();
    // Installed before the dialog opens, so that it is built under the theme being grabbed.
    kit::QfThemeScope::install(
        &rig.window,
        kit::buildAppTheme(dark ? kit::QfBrightness::dark : kit::QfBrightness::light, palette));
    // The window paints the theme's panel colour itself, so that the picture has the right
    // background behind the dialog.
    rig.window.setAutoFillBackground(true);
    QPalette background = rig.window.palette();
    background.setColor(QPalette::Window, palette.panel().toQColor());
    rig.window.setPalette(background);
    rig.openDialog(rig.stored);
    backup::BackupEstimate e = rig.twoFolders(true, false);
    e.fit = {5, 2'500'000'000, 4, 95'000'000, 2'000'000'000, 1'900'000'000};
    rig.estimates[0]->finish(e);
    rig.settle();
    QTest::qWait(300);  // the dialog's entrance
    rig.window.grab().save(grabs + "/backup-intro-" + (dark ? "dark" : "light") + ".png");
  }
}

}  // namespace
