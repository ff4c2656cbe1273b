// The account flows over a scripted sync engine and a signed-in account service without
// network, with the kit's real dialogs answered through their buttons: the sign-out loop over
// unsent changes, the pending account switch, deletion (by e-mail, else by user id), sync now
// and their log lines and toasts.

#include "app/core/log.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/mg/toast_controller.h"
#include "app/sync/cloud_exceptions.h"
#include "app/views/account/delete_account_dialog.h"
#include "app/views/account/engine_account_actions.h"
#include "tests/app/views/account/account_harness.h"
#include "tests/app/views/account/fake_sync_engine.h"
#include "tests/app/views/albums/album_test_window.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

using namespace vellora;
using namespace vellora::views;
using vellora::views::testing::AccountHarness;
using vellora::views::testing::dialogTexts;
using vellora::views::testing::EnglishWindow;
using vellora::views::testing::FakeSyncEngine;
using vellora::views::testing::pressDialogButton;
using vellora::views::testing::signedOutResult;
using vellora::views::testing::topDialog;
using vellora::views::testing::unsentResult;

namespace {

// Lets a test start an action, answer its dialogs and then poll for the result. answer stays empty
// until the task has finished, and also if the task throws. It is held by reference, so it has to
// outlive the running task.
template <typename T>
QCoro::Task<> answerInto(QCoro::Task<T> task, std::optional<T>& answer) {
  answer = co_await task;
}

// One answer to the dialog on top: the button to press, or Escape.
struct Answer {
  QString title;  // the dialog's title, checked before answering
  QString press;  // empty: Escape
};

// A plain struct and not a gtest fixture, so that a test can build a fresh one for each case of
// its table, with its own window, engine script, toasts and log. The default user is signed in
// with an e-mail; passing std::nullopt gives a signed-out service.
struct ActionsFixture : EnglishWindow {
  explicit ActionsFixture(std::optional<cloud::AccountUser> user =
                              cloud::AccountUser{QStringLiteral("user-0123456789"),
                                                 QStringLiteral("Ana"),
                                                 QStringLiteral("ana@example.com")})
      : account(std::move(user)) {
    // The sink writes into logLines through this, so the destructor has to put the previous sink
    // back before the members go away.
    previousSink = core::setLogSink([this](const QString& line) { logLines << line; });
  }
  ~ActionsFixture() { core::setLogSink(previousSink); }

  // Answers each dialog as it opens, in order; every dialog's texts are kept in `seen`.
  void answer(const std::vector<Answer>& answers) {
    // A failing ASSERT_ returns from this helper only, and the calling test goes on. The waits and
    // checks after the call then report the rest.
    for (const Answer& a : answers) {
      ASSERT_TRUE(vellora::testing::spinUntil([this] { return topDialog(&window) != nullptr; }))
          << a.title.toStdString();
      settle();
      kit::MgDialog* dialog = topDialog(&window);
      ASSERT_EQ(dialog->titleLabel()->text(), a.title);
      seen << dialogTexts(dialog).join(u'\n');
      if (a.press.isEmpty()) {
        // The key goes to the focused widget, as a real key press would, and to the dialog itself
        // when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                        Qt::Key_Escape);
      } else {
        ASSERT_TRUE(pressDialogButton(dialog, a.press)) << a.press.toStdString();
      }
      // Waits until this dialog is no longer on top, whether the next one or none has taken its
      // place. Without this the next round could find the same dialog again and answer it twice.
      ASSERT_TRUE(vellora::testing::spinUntil([&] { return topDialog(&window) != dialog; }));
    }
  }
  QStringList toastTexts() const {
    QStringList texts;
    for (const kit::MgToast& toast : *toasts.toasts()) texts << toast.message;
    return texts;
  }

  AccountHarness account;
  // Tests fill signOuts, pending or failure before starting an action, and read the calls it
  // received, in order, afterwards.
  FakeSyncEngine engine;
  kit::QtTimerScheduler timers;
  kit::MgToastController toasts{timers};
  QStringList backupRuns;
  bool backupFails = false;
  // Built from the service, the engine, the backup callback and the toasts, so it has to be
  // declared after them and after backupRuns and backupFails, which the callback uses.
  EngineAccountActions actions{account.service, engine,
                               [this]() -> QCoro::Task<> {
                                 backupRuns << QStringLiteral("forced");
                                 // Thrown after the run is recorded, so a failing backup still
                                 // shows up in backupRuns.
                                 if (backupFails) throw std::runtime_error("coordinator");
                                 co_return;
                               },
                               toasts};
  QStringList logLines;
  QStringList seen;
  core::LogSink previousSink;
};

const QString kSignOutTitle = QStringLiteral("Sign out of this computer?");
const QString kUnsentTitle = QStringLiteral("Unsent changes");
const QString kLoseTitle = QStringLiteral("Lose the changes?");

TEST(AccountActionsTest, SignOutAsksAboutUnsentChangesUntilTheUserDecides) {
  struct Case {
    const char* what;
    // Handed out one for each signOut call. In the case refused at once, the result stays unused
    // because the engine is never asked.
    std::deque<sync::SignOutResult> results;
    std::vector<Answer> answers;
    bool signedOut;
    QStringList engineCalls;
  };
  // The longest case goes: signOut reports 2 unsent, the user retries, the second signOut reports
  // 3, the user picks Sign out anyway and confirms the loss, and the third call is made with
  // force. Forcing needs both answers: going back at the last question leaves a single plain
  // signOut and the user signed in. Dismissing the choice with Escape counts the same as Cancel.
  const std::vector<Case> cases = {
      {"nothing unsent", {signedOutResult()}, {{kSignOutTitle, "Sign out"}}, true, {"signOut"}},
      {"refused at once", {signedOutResult()}, {{kSignOutTitle, "Stay"}}, false, {}},
      {"retry offline asks again with the new count, then discard confirmed",
       {unsentResult(2), unsentResult(3), signedOutResult(3)},
       {{kSignOutTitle, "Sign out"},
        {kUnsentTitle, "Try sending now"},
        {kUnsentTitle, "Sign out anyway"},
        {kLoseTitle, "Sign out and lose them"}},
       true,
       {"signOut", "signOut", "signOut(force)"}},
      {"discard, but the second question refused",
       {unsentResult(2)},
       {{kSignOutTitle, "Sign out"}, {kUnsentTitle, "Sign out anyway"}, {kLoseTitle, "Go back"}},
       false,
       {"signOut"}},
      {"the choice dismissed",
       {unsentResult(2)},
       {{kSignOutTitle, "Sign out"}, {kUnsentTitle, ""}},
       false,
       {"signOut"}},
      {"the choice cancelled",
       {unsentResult(2)},
       {{kSignOutTitle, "Sign out"}, {kUnsentTitle, "Cancel"}},
       false,
       {"signOut"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionsFixture f;
    f.engine.signOuts = c.results;
    std::optional<bool> answer;
    // QCoro tasks start running at once, so the action is already on its way to its first dialog
    // when the answers begin.
    auto running = answerInto(f.actions.signOut(&f.window), answer);
    f.answer(c.answers);
    ASSERT_TRUE(vellora::testing::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.signedOut);
    EXPECT_EQ(f.engine.calls, c.engineCalls);
    // The toast has to appear exactly when the sign-out went through, so refusals are checked for
    // its absence too.
    EXPECT_EQ(f.toastTexts().contains("You signed out of this computer."), c.signedOut);
    EXPECT_EQ(topDialog(&f.window), nullptr);
  }
}

TEST(AccountActionsTest, TheUnsentQuestionNamesEachNewCountAndRetryIsTheFocusedDefault) {
  ActionsFixture f;
  // The third result should stay unused, since Escape ends the second question. If dismissing led
  // to another attempt, that result would turn the answer to true and fail the last check.
  f.engine.signOuts = {unsentResult(2), unsentResult(3), signedOutResult()};
  std::optional<bool> answer;
  auto running = answerInto(f.actions.signOut(&f.window), answer);
  f.answer({{kSignOutTitle, "Sign out"}});
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return topDialog(&f.window) != nullptr; }));
  f.settle();
  // The first unsent question is inspected while it is still open; the helper would answer it
  // straight away, so it is called again only after these checks.
  kit::MgDialog* first = topDialog(&f.window);
  EXPECT_EQ(first->dialogSize(), kit::MgDialogSize::medium);
  ASSERT_EQ(first->buttons().size(), 3u);
  EXPECT_EQ(first->buttons()[0]->label(), "Cancel");
  EXPECT_EQ(first->buttons()[1]->label(), "Sign out anyway");
  EXPECT_EQ(first->buttons()[2]->label(), "Try sending now");
  EXPECT_TRUE(first->buttons()[2]->isDefaultAction());
  // Pressing the default sends again and brings up the question with 3 instead of 2; the empty
  // press then dismisses it.
  f.answer({{kUnsentTitle, "Try sending now"}, {kUnsentTitle, ""}});
  ASSERT_EQ(f.seen.size(), 3);  // the sign-out question, then the two unsent ones
  EXPECT_TRUE(f.seen[1].contains("2 changes haven’t been sent yet")) << f.seen[1].toStdString();
  EXPECT_TRUE(f.seen[2].contains("3 changes haven’t been sent yet")) << f.seen[2].toStdString();
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
}

TEST(AccountActionsTest, AFailingSignOutIsOneLogLineAndAnErrorToast) {
  ActionsFixture f;
  // The engine throws instead of returning a result. signOut has to catch this itself: an
  // exception passing through would leave answer empty and the wait below would fail.
  f.engine.failure = std::make_exception_ptr(sync::SyncNetworkException("offline"));
  std::optional<bool> answer;
  auto running = answerInto(f.actions.signOut(&f.window), answer);
  f.answer({{kSignOutTitle, "Sign out"}});
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  // The line names the exception's type and leaves out its message, offline.
  EXPECT_EQ(f.logLines, QStringList{"conta: falha ao sair: SyncNetworkException"});
  EXPECT_EQ(f.toastTexts(), QStringList{"That did not work. Please try again."});
}

TEST(AccountActionsTest, APendingSwitchIsAskedOnceAndARefusalAbandonsIt) {
  struct Case {
    const char* what;
    std::optional<qint64> unsent;
    QString press;
    bool answer;
    QStringList calls;
    QStringList toasts;
  };
  const QString title = QStringLiteral("Data from another account");
  // refresh comes first in each case, and its outcome decides whether a dialog opens. Without a
  // pending switch the answer is true and nobody is asked. Accepting confirms the switch without a
  // toast, while giving up abandons it, answers false and tells the user that the other data is
  // still there.
  const std::vector<Case> cases = {
      {"no switch", std::nullopt, "", true, {"refresh"}, {}},
      {"accepted", 3, "Continue and lose them", true, {"refresh", "confirm"}, {}},
      {"refused",
       3,
       "Give up",
       false,
       {"refresh", "abandon"},
       {"Sign-in undone. The other account’s data is still on this device."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionsFixture f;
    if (c.unsent) f.engine.pending = sync::PendingAccountSwitch{*c.unsent};
    std::optional<bool> answer;
    auto running = answerInto(f.actions.resolvePendingSwitch(&f.window), answer);
    // With no switch pending no dialog opens, so waiting for one here would fail the case.
    if (c.unsent) {
      f.answer({{title, c.press}});
      // value(0) gives an empty string if the helper stopped before recording a dialog, so the
      // check fails cleanly instead of reading past the end of the list.
      EXPECT_TRUE(f.seen.value(0).contains("3 changes")) << f.seen.value(0).toStdString();
    }
    ASSERT_TRUE(vellora::testing::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.answer);
    EXPECT_EQ(f.engine.calls, c.calls);
    EXPECT_EQ(f.toastTexts(), c.toasts);
  }
}

TEST(AccountActionsTest, DeletionIsConfirmedWithTheEmailElseTheUserId) {
  struct Case {
    const char* what;
    std::optional<QString> email;
    QString typed;  // what the dialog expects
    QString sent;
  };
  const std::vector<Case> cases = {
      {"with an e-mail", QStringLiteral("ana@example.com"), "  ANA@example.com ",
       "delete:ana@example.com"},
      {"without an e-mail", std::nullopt, "user-012", "delete:user-0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionsFixture f(cloud::AccountUser{QStringLiteral("user-0123456789"), std::nullopt, c.email});
    std::optional<bool> answer;
    auto running = answerInto(f.actions.deleteAccount(&f.window), answer);
    ASSERT_TRUE(vellora::testing::spinUntil([&] { return topDialog(&f.window) != nullptr; }));
    f.settle();
    auto* body = topDialog(&f.window)->findChild<DeleteAccountDialog*>();
    ASSERT_NE(body, nullptr);
    // Its barrier does not dismiss it.
    QTest::mouseClick(kit::OverlayHost::of(&f.window)->topModal(), Qt::LeftButton, {},
                      QPoint(2, 2));
    f.settle();
    // A click near the corner lands on the barrier outside the dialog; the deletion question has
    // to survive it.
    ASSERT_NE(topDialog(&f.window), nullptr);
    auto* field = body->field()->lineEdit();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, c.typed);
    f.settle();
    // Checked before pressing, so a confirmation text that was not accepted fails here and not
    // later as a wait that runs out.
    ASSERT_TRUE(body->canDelete());
    ASSERT_TRUE(pressDialogButton(topDialog(&f.window), "Delete account"));
    ASSERT_TRUE(vellora::testing::spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(f.engine.calls, QStringList{c.sent});
    EXPECT_EQ(f.toastTexts(), QStringList{"Account deleted."});
  }
}

TEST(AccountActionsTest, AFailedDeletionIsOneLogLineAndAnErrorToast) {
  ActionsFixture f;
  f.engine.failure = std::make_exception_ptr(sync::SyncNetworkException("timeout"));
  std::optional<bool> answer;
  auto running = answerInto(f.actions.deleteAccount(&f.window), answer);
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return topDialog(&f.window) != nullptr; }));
  f.settle();
  auto* body = topDialog(&f.window)->findChild<DeleteAccountDialog*>();
  // The fixture's default user has this e-mail, so it is the text that unlocks the button.
  QTest::keyClicks(body->field()->lineEdit(), "ana@example.com");
  f.settle();
  ASSERT_TRUE(pressDialogButton(topDialog(&f.window), "Delete account"));
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  // As with signing out, the type is logged without the message, and the failure ends in a false
  // answer instead of an exception.
  EXPECT_EQ(f.logLines, QStringList{"conta: falha ao excluir a conta: SyncNetworkException"});
  EXPECT_EQ(f.toastTexts(), QStringList{"That did not work. Please try again."});
}

TEST(AccountActionsTest, SyncNowRunsTheSyncAndAForcedBackupAndLogsEachFailure) {
  {
    ActionsFixture f;
    // The engine syncs normally and only the backup throws. The log has one line with the bare
    // type name, runtime_error, and syncNow still finishes; an exception escaping it would come
    // out of the await.
    f.backupFails = true;
    vellora::testing::await(f.actions.syncNow());
    EXPECT_EQ(f.engine.calls, QStringList{"sync"});
    EXPECT_EQ(f.backupRuns, QStringList{"forced"});
    EXPECT_EQ(f.logLines, QStringList{"conta: falha ao sincronizar agora: runtime_error"});
  }
  {
    // With nobody signed in, neither the sync nor the backup may start.
    ActionsFixture f(std::nullopt);
    vellora::testing::await(f.actions.syncNow());
    EXPECT_TRUE(f.engine.calls.isEmpty());
    EXPECT_TRUE(f.backupRuns.isEmpty());
  }
}

TEST(AccountActionsTest, TheUnsentChoiceTextForm) {
  // The leading underscore and the type name are part of the text, so renaming the enum must not
  // change them unnoticed.
  EXPECT_EQ(unsentChoiceText(UnsentChoice::retry), "_UnsentChoice.retry");
  EXPECT_EQ(unsentChoiceText(UnsentChoice::discard), "_UnsentChoice.discard");
}

}  // namespace
