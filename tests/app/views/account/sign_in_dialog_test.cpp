// The sign-in dialog over a fake sign-in: one sign-in at a time, every failure's message, the
// key store's refusal, the browser wait that Cancel and Escape end, and one dialog at a time.

#include "app/views/account/sign_in_dialog.h"
#include "app/cloud/account/google_auth_provider.h"
#include "app/cloud/session/secret_store.h"
#include "app/core/log.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_count.h"
#include "app/kit/mg/dialog_route.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "app/views/account/account_actions.h"
#include "tests/app/views/account/account_harness.h"
#include "tests/app/views/albums/album_test_window.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace vellora;
using namespace vellora::views;
using vellora::views::testing::EnglishWindow;
using vellora::views::testing::Gate;

namespace {

// A provider that can be made to wait in the "browser" until cancel().
class FakeProvider final : public cloud::AuthProvider {
 public:
  // Read on each call, so a test that wants an unusable provider sets usable before it opens the
  // dialog.
  bool available() const override { return usable; }
  // The sign-in callables in these tests ignore the provider they are handed, so a test's result
  // comes from the gate or from a literal, not from this answer.
  QCoro::Task<cloud::ProviderSignInResult> signIn() override {
    co_return cloud::ProviderSignInResult::failedWith(cloud::SignInFailure::failed);
  }
  QCoro::Task<> signOut() override { co_return; }
  bool waitingForBrowser() const override { return inBrowser; }
  // inBrowser drops before the callback runs: onCancel may open the gate, which resumes the
  // waiting sign-in inside this very call, and that code must already see the browser wait as
  // over.
  void cancel() override {
    ++cancels;
    inBrowser = false;
    if (onCancel) onCancel();
  }
  bool usable = true;
  bool inBrowser = false;
  int cancels = 0;
  std::function<void()> onCancel;
};

// Only resolvePendingSwitch() is scripted and counted; the other commands answer at once, false
// where they have an answer to give.
class FakeActions final : public AccountActions {
 public:
  // The count tells "not asked" from "asked and refused"; the answer becomes the dialog's own
  // result after a successful sign-in.
  QCoro::Task<bool> resolvePendingSwitch(QWidget*) override {
    ++switches;
    co_return switchAnswer;
  }
  void showUpdateRequired(QWidget*) override {}
  QCoro::Task<> syncNow() override { co_return; }
  QCoro::Task<bool> signOut(QWidget*) override { co_return false; }
  QCoro::Task<bool> deleteAccount(QWidget*) override { co_return false; }
  QCoro::Task<bool> revokeDevice(QWidget*, cloud::AccountDevice) override { co_return false; }
  bool switchAnswer = true;
  int switches = 0;
};

// Each sign-in started through inputs() stops at the gate until finishWith() or a test's onCancel
// opens it, so a test can look at the busy dialog for as long as it likes.
struct SignInFixture : EnglishWindow {
  FakeProvider google;
  FakeProvider apple;
  FakeActions actions;
  Gate<cloud::SignInResult> gate;
  std::optional<QString> keyStoreRefusal;
  int signIns = 0;
  std::optional<bool> closedWith;
  QStringList logLines;
  core::LogSink previousSink;

  // Google starts usable and Apple does not. The log sink captures this fixture, so it may stay
  // installed only as long as logLines exists.
  SignInFixture() {
    apple.usable = false;
    previousSink = core::setLogSink([this](const QString& line) { logLines << line; });
  }
  // Runs before the members and the base window are destroyed, so whatever their teardown logs
  // goes to the previous sink and not to a dead list.
  ~SignInFixture() { core::setLogSink(previousSink); }

  // The lambda is a coroutine that reads its captured this again after the wait, so the closure
  // has to outlive the suspended call.
  SignInDialogInputs inputs() {
    return {[this](cloud::AuthProvider&) -> QCoro::Task<cloud::SignInResult> {
              ++signIns;
              cloud::SignInResult result = co_await gate.wait();
              // Checked after the gate, so a refusal replaces whatever result was let through,
              // even ok: the sign-in worked but its session could not be stored.
              if (keyStoreRefusal) throw cloud::KeyStoreException(*keyStoreRefusal);
              co_return result;
            },
            &google, &apple, &actions};
  }
  // Starts the dialog without waiting for its answer; closedWith stays empty until the dialog's
  // task ends, which is how the tests tell "still open" from "closed with false". The lambda
  // captures nothing and its parameters live in the coroutine frame, so it can go on after the
  // temporary closure is gone. A null context means the fixture's own window.
  void open(QWidget* context = nullptr) {
    [](QCoro::Task<bool> task, std::optional<bool>& into) -> QCoro::Task<> {
      into = co_await task;
    }(showSignInDialog(context ? context : &window, inputs()), closedWith);
    settle();
  }
  // Null when nothing modal is open or when the top modal is not a dialog.
  kit::MgDialogRoute* route() const {
    return qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&window)->topModal());
  }
  SignInDialog* body() const { return window.findChild<SignInDialog*>(); }
  kit::MgButton* googleButton() const { return window.findChild<kit::MgButton*>("sign-in-google"); }
  // Needs an open dialog; Cancel is found by its place as the last button, not by its label.
  kit::MgButton* cancelButton() const {
    return qobject_cast<kit::MgDialog*>(route()->dialog())->buttons().back();
  }
  // A missing label and a hidden one both give an empty string. isHidden() asks about the label
  // itself, so a hidden ancestor would not count.
  QString shownMessage() const {
    QLabel* label = window.findChild<QLabel*>("sign-in-message");
    return label && !label->isHidden() ? label->text() : QString();
  }
  // Opening the gate resumes the waiting sign-in inside the call; settle() then lets the dialog
  // react. With no sign-in waiting, the result stays in the gate and the next one takes it without
  // suspending.
  void finishWith(cloud::SignInStatus status, std::optional<QString> serverMessage = {}) {
    gate.open(cloud::SignInResult{status, std::nullopt, serverMessage});
    settle();
  }
};

TEST(SignInDialogTest, ShowsTheGoogleButtonTheLinuxNoteAndNoMessage) {
  SignInFixture f;
  f.open();
  ASSERT_NE(f.body(), nullptr);
  auto* frame = qobject_cast<kit::MgDialog*>(f.route()->dialog());
  EXPECT_EQ(frame->dialogSize(), kit::MgDialogSize::medium);
  EXPECT_EQ(frame->titleLabel()->text(), f.texts()->signInTitle());
  EXPECT_EQ(f.googleButton()->label(), "Sign in with Google");
  EXPECT_TRUE(f.googleButton()->hasPress());
  QLabel* note = f.window.findChild<QLabel*>("sign-in-apple-note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), f.texts()->signInGoogleHintWindowsLinux());
  EXPECT_EQ(f.window.findChild<QLabel*>("sign-in-google-unavailable"), nullptr);
  EXPECT_EQ(f.shownMessage(), "");
  // The route itself is not dismissible, yet Escape closes an idle dialog in the tests below, so
  // the key's effect depends on the dialog's state.
  EXPECT_EQ(f.route()->isDismissible(), false);
}

// Runs once for each answer: with switchAnswer false the sign-in still succeeds, but the dialog
// closes with false.
TEST(SignInDialogTest, TwoQuickPressesSignInOnceAndOkClosesWithThePendingSwitchAnswer) {
  for (bool accepted : {true, false}) {
    SignInFixture f;
    f.actions.switchAnswer = accepted;
    f.open();
    QTest::mouseClick(f.googleButton(), Qt::LeftButton);
    QTest::mouseClick(f.googleButton(), Qt::LeftButton);
    // Calls the dialog directly, past the button that has lost its press, so the dialog's own
    // guard against a second sign-in is tried as well.
    f.body()->press(shell::SignInBusy::google);
    EXPECT_EQ(f.signIns, 1);
    EXPECT_EQ(f.body()->busy(), shell::SignInBusy::google);
    EXPECT_EQ(f.googleButton()->label(), "Signing in…");
    EXPECT_FALSE(f.googleButton()->hasPress());
    EXPECT_EQ(f.shownMessage(), f.texts()->signInBrowserOpened());

    // Not waiting in the browser (the code is being exchanged): Escape and Cancel do nothing.
    QTest::keyClick(f.route()->dialog(), Qt::Key_Escape);
    QTest::mouseClick(f.cancelButton(), Qt::LeftButton);
    f.settle();
    EXPECT_FALSE(f.closedWith.has_value());
    EXPECT_EQ(f.google.cancels, 0);

    f.finishWith(cloud::SignInStatus::ok);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.closedWith.has_value(); }));
    EXPECT_EQ(f.actions.switches, 1);
    // An empty optional equals neither true nor false, so this also fails if the dialog gave no
    // answer.
    EXPECT_EQ(f.closedWith, accepted);
  }
}

// All cases run in one dialog, so each failure has to leave it idle or the next press would start
// nothing. The server's text goes along with every status to show that it is not displayed.
TEST(SignInDialogTest, EachFailureLeavesItIdleWithItsMessageNeverTheServers) {
  struct Case {
    cloud::SignInStatus status;
    QString message;
  };
  SignInFixture f;
  const auto sync = l10n::tessaranSyncLocalizationsOrEnglish(&f.window);
  const std::vector<Case> cases = {
      {cloud::SignInStatus::canceled, f.texts()->signInCanceled()},
      {cloud::SignInStatus::notConfigured, sync->signInProviderNotAvailable("Google")},
      {cloud::SignInStatus::offline, f.texts()->noConnectionTryLater()},
      {cloud::SignInStatus::failed, f.texts()->signInFailed()},
  };
  f.open();
  for (const Case& c : cases) {
    SCOPED_TRACE(core::enumText(c.status).toStdString());
    f.body()->press(shell::SignInBusy::google);
    f.finishWith(c.status, QString("google_not_configured"));
    EXPECT_EQ(f.body()->busy(), shell::SignInBusy::none);
    EXPECT_EQ(f.shownMessage(), c.message);
    EXPECT_FALSE(f.shownMessage().contains("google_not_configured"));
    EXPECT_TRUE(f.googleButton()->hasPress());
    EXPECT_EQ(f.googleButton()->label(), "Sign in with Google");
    // The frame grows to show the message instead of scrolling.
    auto* frame = qobject_cast<kit::MgDialog*>(f.route()->dialog());
    // A scroll bar with maximum 0 has nowhere to go: the whole content fits the viewport.
    EXPECT_EQ(frame->body()->verticalScrollBar()->maximum(), 0);
  }
  EXPECT_FALSE(f.closedWith.has_value());
  // Idle: Escape closes it, with false.
  QTest::keyClick(f.route()->dialog(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.closedWith.has_value(); }));
  EXPECT_EQ(f.closedWith, false);
}

// The gate lets ok through and the callable then throws, so the dialog has to treat a finished
// sign-in as failed: no pending switch is asked about and it stays open.
TEST(SignInDialogTest, AKeyStoreRefusalShowsTheKeyringTextAndLogsItsCodeOnce) {
  SignInFixture f;
  f.open();
  f.keyStoreRefusal = "NoBackendAvailable";
  f.body()->press(shell::SignInBusy::google);
  f.finishWith(cloud::SignInStatus::ok);
  EXPECT_EQ(f.body()->busy(), shell::SignInBusy::none);
  EXPECT_EQ(f.shownMessage(), f.texts()->keyringMissingMessage());
  // filter() counts the lines that hold the word, which catches a repeated report; contains()
  // below needs one whole line to match exactly.
  EXPECT_EQ(f.logLines.filter("cofre").size(), 1);
  EXPECT_TRUE(f.logLines.contains("conta: o cofre da sessão recusou: NoBackendAvailable"))
      << f.logLines.join('\n').toStdString();
  EXPECT_EQ(f.actions.switches, 0);
  EXPECT_FALSE(f.closedWith.has_value());
}

// The path under test: the key or button makes the dialog call cancel() on the provider, onCancel
// opens the gate with canceled, and the resumed sign-in brings the dialog back to idle.
TEST(SignInDialogTest, CancelAndEscapeEndTheBrowserWait) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "cancel");
    SignInFixture f;
    f.open();
    f.google.inBrowser = true;
    f.google.onCancel = [&f] { f.gate.open({cloud::SignInStatus::canceled, {}, {}}); };
    f.body()->press(shell::SignInBusy::google);
    EXPECT_EQ(f.shownMessage(), f.texts()->signInBrowserOpened());
    if (escape) {
      QTest::keyClick(f.route()->dialog(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(f.cancelButton(), Qt::LeftButton);
    }
    f.settle();
    EXPECT_EQ(f.google.cancels, 1);
    EXPECT_EQ(f.body()->busy(), shell::SignInBusy::none);
    EXPECT_EQ(f.shownMessage(), f.texts()->signInCanceled());
    EXPECT_FALSE(f.closedWith.has_value());  // still open, idle again
    // The same button now closes the dialog, because the first click ended both the browser wait
    // and the busy state.
    QTest::mouseClick(f.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.closedWith.has_value(); }));
    EXPECT_EQ(f.closedWith, false);
  }
}

TEST(SignInDialogTest, GoogleUnavailableShowsTheNoteAndADisabledButton) {
  SignInFixture f;
  f.google.usable = false;
  f.open();
  EXPECT_FALSE(f.googleButton()->hasPress());
  QLabel* note = f.window.findChild<QLabel*>("sign-in-google-unavailable");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(
      note->text(),
      l10n::tessaranSyncLocalizationsOrEnglish(&f.window)->signInProviderNotAvailable("Google"));
  // The button has no press to click, so the dialog is called directly; it must refuse an
  // unavailable provider by itself.
  f.body()->press(shell::SignInBusy::google);
  EXPECT_EQ(f.signIns, 0);
}

// A build without the OAuth client (the default build) must not offer a button that can only
// fail: the provider reports itself not available and the dialog shows the note.
TEST(SignInDialogTest, AGoogleProviderBuiltWithoutItsClientIsNotOffered) {
  const auto settings = [](const char* client, const char* authorize, const char* token) {
    return cloud::GoogleSignInSettings{QString::fromLatin1(client),
                                       QUrl(QString::fromLatin1(authorize)),
                                       QUrl(QString::fromLatin1(token)), QUrl()};
  };
  struct Case {
    const char* what;
    cloud::GoogleSignInSettings settings;
    bool available;
  };
  // The plain http row differs from the complete one only in the scheme of its authorization
  // address, so it shows that https is required there.
  const std::vector<Case> cases = {
      {"nothing configured", settings("", "", ""), false},
      {"no client id", settings("", "https://a.test/auth", "https://a.test/token"), false},
      {"plain http authorization", settings("client", "http://a.test/auth", "https://a.test/token"),
       false},
      {"no token endpoint", settings("client", "https://a.test/auth", ""), false},
      {"complete", settings("client", "https://a.test/auth", "https://a.test/token"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This is the real provider, so available() is its own verdict on the settings; only the
    // sign-in is replaced, by the callable below.
    cloud::GoogleAuthProvider google(c.settings, [](const QUrl&) { return false; });
    EXPECT_EQ(google.available(), c.available);
    SignInFixture f;
    int signIns = 0;
    SignInDialogInputs inputs{
        [&](cloud::AuthProvider&) -> QCoro::Task<cloud::SignInResult> {
          ++signIns;
          co_return cloud::SignInResult{cloud::SignInStatus::canceled, std::nullopt, std::nullopt};
        },
        &google, &f.apple, nullptr};
    [](QCoro::Task<bool> task, std::optional<bool>& into) -> QCoro::Task<> {
      into = co_await task;
    }(showSignInDialog(&f.window, inputs), f.closedWith);
    f.settle();
    ASSERT_NE(f.googleButton(), nullptr);
    EXPECT_EQ(f.googleButton()->hasPress(), c.available);
    // The note and the button's press are opposites: exactly one of them is there in each case.
    EXPECT_EQ(f.window.findChild<QLabel*>("sign-in-google-unavailable") != nullptr, !c.available);
    if (!c.available) {
      f.body()->press(shell::SignInBusy::google);
      EXPECT_EQ(signIns, 0);
    }
    // Ends the dialog while google, signIns and closedWith still exist, since its inputs and its
    // waiting task refer to these locals of the round.
    f.route()->close(QVariant());
    f.settle();
  }
}

TEST(SignInDialogTest, OneSignInDialogAtATimeButOverOtherDialogs) {
  SignInFixture f;
  // Over another modal dialog (the settings): shown.
  kit::openMgDialog(
      &f.window, [](kit::MgDialogRoute&) { return new QWidget; }, kit::QfColor(), true);
  f.settle();
  f.open();
  ASSERT_NE(f.body(), nullptr);
  EXPECT_EQ(kit::signInDialogCount().count(), 1);

  // A second sign-in dialog answers false at once and shows nothing.
  std::optional<bool> second;
  [](QCoro::Task<bool> task, std::optional<bool>& into) -> QCoro::Task<> {
    into = co_await task;
  }(showSignInDialog(&f.window, f.inputs()), second);
  // Checked without settling first: the refusal has to arrive before showSignInDialog() first
  // suspends.
  EXPECT_EQ(second, false);
  EXPECT_EQ(f.window.findChildren<SignInDialog*>().size(), 1);
}

}  // namespace
