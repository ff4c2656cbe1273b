// The account card and its menu, the one-line sync status and the delete dialog; with
// VELLORA_GRAB_DIR set, the card and both dialogs are grabbed light and dark.

#include "app/views/account/account_card.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "app/views/account/account_actions.h"
#include "app/views/account/account_avatar.h"
#include "app/views/account/delete_account_dialog.h"
#include "app/views/account/sign_in_dialog.h"
#include "app/views/account/sync_status_line.h"
#include "tests/app/views/account/account_harness.h"
#include "tests/app/views/albums/album_test_window.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

using namespace vellora;
using namespace vellora::views;
using vellora::views::testing::AccountHarness;
using vellora::views::testing::EnglishWindow;

namespace {

// Notes the menu's calls in the order they arrive. A QCoro task starts running as soon as it is
// called, so the name is in `calls` before the caller gets the task back, and tests can check it
// without waiting.
class RecordingActions final : public AccountActions {
 public:
  QCoro::Task<bool> resolvePendingSwitch(QWidget*) override {
    calls << "resolve";
    co_return true;
  }
  void showUpdateRequired(QWidget*) override { calls << "update"; }
  QCoro::Task<> syncNow() override {
    calls << "sync";
    co_return;
  }
  QCoro::Task<bool> signOut(QWidget*) override {
    calls << "signOut";
    co_return true;
  }
  // This and `revokeDevice` leave no trace in `calls`; they are here because the interface needs
  // them, and both answer that nothing was done.
  QCoro::Task<bool> deleteAccount(QWidget*) override { co_return false; }
  QCoro::Task<bool> revokeDevice(QWidget*, cloud::AccountDevice) override { co_return false; }
  QStringList calls;
};

// A backup status whose line the test sets by hand. The widget and the time passed to
// `menuStatusLine` are ignored, so the text on the card is exactly `line`.
class FakeBackupStatus final : public BackupMenuStatus {
 public:
  QString menuStatusLine(const QWidget*, const QDateTime&) const override { return line; }
  core::Stream<int> changes() const override { return ticks.stream(); }
  // The line is stored before the tick goes out, because a listener that reads `menuStatusLine`
  // from within the tick must already find the new text.
  void set(QString next) {
    line = std::move(next);
    ticks.publish(1);
  }
  QString line = "Backup: 3 left";
  core::Publisher<int> ticks;
};

// The one "now" of these tests, used both to date the syncs and to set the fixture's clock, so
// ages come out exact and do not depend on when the test runs.
const QDateTime kNow = QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);

// An idle status last synced `seconds` before `kNow`. A negative value puts the sync in the
// future: -300 gives five minutes after `kNow`, as when the clock was set back.
sync::SyncStatus idleSyncedAgo(qint64 seconds) {
  sync::SyncStatus status;
  status.state = sync::SyncState::idle;
  status.lastSyncAt = kNow.addSecs(-seconds);
  return status;
}

// The rows sit on each side of the unit changes, and ages are cut down, never rounded up: 3599 s
// is still 59 minutes, and 23 h 59 min is still 23 hours. A time ahead of now reads as just now
// instead of a negative age.
TEST(SyncStatusLineTest, RelativeTimeOfTheLastSyncAndEachStatesText) {
  EnglishWindow w;
  const auto sync = l10n::tessaranSyncLocalizationsOrEnglish(&w.window);
  struct Case {
    const char* what;
    sync::SyncStatus status;
    QString text;
  };
  // Idle but with `lastSyncAt` left unset, which has its own text and must not be treated as a
  // very old sync.
  sync::SyncStatus never;
  never.state = sync::SyncState::idle;
  // These statuses carry no sync time, so the expected text can come only from the state.
  auto inState = [](sync::SyncState state) {
    sync::SyncStatus status;
    status.state = state;
    return status;
  };
  const std::vector<Case> cases = {
      {"59 s", idleSyncedAgo(59), "Synced just now"},
      {"ahead of now", idleSyncedAgo(-300), "Synced just now"},
      {"60 s", idleSyncedAgo(60), "Synced 1 min ago"},
      {"59 min 59 s", idleSyncedAgo(3599), "Synced 59 min ago"},
      {"23 h 59 min", idleSyncedAgo(23 * 3600 + 59 * 60), "Synced 23 h ago"},
      {"24 h", idleSyncedAgo(24 * 3600), "Synced 1 day ago"},
      {"never", never, sync->notSyncedYet()},
      {"off", inState(sync::SyncState::off), w.texts()->syncOff()},
      {"signed out", inState(sync::SyncState::signedOut), w.texts()->syncOff()},
      {"syncing", inState(sync::SyncState::syncing), sync->syncing()},
      {"offline", inState(sync::SyncState::offline), w.texts()->noConnectionWillSync()},
      {"needs update", inState(sync::SyncState::needsUpdate), "Update Vellora to keep syncing."},
      {"error", inState(sync::SyncState::error), sync->syncFailed()},
      {"switch", inState(sync::SyncState::accountSwitchPending),
       sync->syncWaitingForConfirmation()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(syncStatusLine(&w.window, c.status, kNow), c.text);
  }
}

// A window with everything the card reads or calls. A user of `nullopt` gives the signed-out card.
// Tests change `sync` and `backup` to drive the card, and read `actions.calls` and `opened` to see
// what it did.
struct CardFixture : EnglishWindow {
  explicit CardFixture(std::optional<cloud::AccountUser> user) : account(std::move(user)) {
    // The card works out ages from this clock, so it has to agree with the `kNow` that
    // `idleSyncedAgo` counts back from.
    account.clock.setNow(kNow);
  }
  // Hands the card pointers to the fixture's own members, so later changes to `sync` or `backup`
  // reach a card already made. `withActions` is read only here and must be set before the call.
  AccountCard* makeCard() {
    AccountCardInputs inputs;
    inputs.account = &account.service;
    inputs.photos = &account.photos;
    inputs.actions = withActions ? &actions : nullptr;
    inputs.syncStatus = &sync;
    inputs.backup = &backup;
    inputs.clock = &account.clock;
    // The three openers just note their name in `opened`, so a test can tell which page was asked
    // for, and in what order, without any settings page existing.
    inputs.openAccountSettings = [this] { opened << "account"; };
    inputs.openBackupSettings = [this] { opened << "backup"; };
    inputs.openSettings = [this] { opened << "settings"; };
    // As the sidebar does: made first, placed in the window afterwards.
    auto* card = new AccountCard(std::move(inputs));
    card->setParent(&window);
    card->setGeometry(0, 0, 240, card->sizeHint().height());
    card->show();
    return card;
  }
  // Flattens the menu to text so that a whole menu can be compared in one go. An entry that is not
  // an item becomes "---", which keeps the separator's position part of the comparison.
  static QStringList labels(const std::vector<kit::AppMenuEntry>& entries) {
    QStringList out;
    for (const kit::AppMenuEntry& entry : entries) {
      if (const auto* item = std::get_if<kit::AppMenuItem>(&entry)) {
        out << item->label;
      } else {
        out << "---";
      }
    }
    return out;
  }
  AccountHarness account;
  bool withActions = true;
  RecordingActions actions;
  // Starts as `nullopt`, meaning sync has not reported yet. This differs from a status in the
  // `off` state, and it is what makes the card show the backup line.
  core::ValueNotifier<std::optional<sync::SyncStatus>> sync;
  FakeBackupStatus backup;
  QStringList opened;
};

TEST(AccountCardTest, SignedOutPromptsToSignInAndOpensTheAccountSettings) {
  CardFixture f(std::nullopt);
  AccountCard* card = f.makeCard();
  EXPECT_EQ(card->objectName(), "sidebar-account-card");
  EXPECT_EQ(card->title(), f.texts()->signInLabel());
  EXPECT_EQ(card->avatar(), nullptr);
  // Signed out, the press goes straight to the account settings; compare the signed-in card, where
  // the same press opens a menu.
  QTest::mouseClick(card, Qt::LeftButton);
  EXPECT_EQ(f.opened, QStringList{"account"});
}

// The title falls through three steps: the trimmed name, then the email, then the first eight
// characters of the account id. A name of spaces counts as none, so the second row gives the
// email, and "0123abcdef99" alone gives "0123abcd".
TEST(AccountCardTest, TitleIsTheTrimmedNameElseTheAccountsLabel) {
  struct Case {
    std::optional<QString> name;
    std::optional<QString> email;
    QString title;
  };
  const std::vector<Case> cases = {
      {QString("  Ana Lima "), QString("ana@x.org"), "Ana Lima"},
      {QString("   "), QString("ana@x.org"), "ana@x.org"},
      {std::nullopt, std::nullopt, "0123abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    CardFixture f(cloud::AccountUser{"0123abcdef99", c.name, c.email});
    AccountCard* card = f.makeCard();
    EXPECT_EQ(card->title(), c.title);
    // Asserted rather than expected, as the next line dereferences the avatar and a null would end
    // the whole test run.
    ASSERT_NE(card->avatar(), nullptr);
    EXPECT_EQ(card->avatar()->width(), 28);
  }
}

TEST(AccountCardTest, StatusLineFollowsSyncAndFallsBackToTheBackupLineBeforeIt) {
  CardFixture f(cloud::AccountUser{"u1", QString("Ana"), QString("ana@x.org")});
  AccountCard* card = f.makeCard();
  auto* status = card->findChild<QLabel*>("sidebar-account-status");
  EXPECT_EQ(status->text(), "Backup: 3 left");
  f.backup.set("Backup: all done");
  EXPECT_EQ(status->text(), "Backup: all done");
  // The first sync status takes the line over from the backup: 120 s before `kNow` reads as 2
  // minutes.
  f.sync.set(idleSyncedAgo(120));
  EXPECT_EQ(status->text(), "Synced 2 min ago");
  f.backup.set("Backup: 1 left");  // sync has spoken: its line stays
  EXPECT_EQ(status->text(), "Synced 2 min ago");
}

// The same common entries appear in each of the three states checked; a pending account switch and
// a needed update each put one extra entry in front of them.
TEST(AccountCardTest, MenuPerStateRunsTheActions) {
  CardFixture f(cloud::AccountUser{"u1", QString("Ana"), QString("ana@x.org")});
  AccountCard* card = f.makeCard();
  const auto sync = l10n::tessaranSyncLocalizationsOrEnglish(&f.window);
  const QStringList common = {sync->syncNow(),
                              f.texts()->accountTitle(),
                              f.texts()->backupTitle(),
                              f.texts()->settings(),
                              "---",
                              sync->signOut()};
  EXPECT_EQ(CardFixture::labels(card->menuItems(sync::SyncState::idle)), common);
  EXPECT_EQ(CardFixture::labels(card->menuItems(sync::SyncState::accountSwitchPending)),
            QStringList{sync->decideNow()} + common);
  EXPECT_EQ(CardFixture::labels(card->menuItems(sync::SyncState::needsUpdate)),
            QStringList{"Update Vellora"} + common);

  // Uses the pending switch state because its menu is the longest, with "decide now" at index 0.
  // Running the items from top to bottom must give the calls in menu order, split between
  // `actions` for account work and `opened` for pages.
  auto entries = card->menuItems(sync::SyncState::accountSwitchPending);
  for (const kit::AppMenuEntry& entry : entries) {
    if (const auto* item = std::get_if<kit::AppMenuItem>(&entry)) item->action();
  }
  EXPECT_EQ(f.actions.calls, QStringList({"resolve", "sync", "signOut"}));
  EXPECT_EQ(f.opened, QStringList({"account", "backup", "settings"}));
  // Index 4 counts the leading "decide now": decide, sync, account, backup, settings. `std::get`
  // throws if an entry added earlier moves the separator here.
  const auto& settings = std::get<kit::AppMenuItem>(entries[4]);
  EXPECT_TRUE(settings.shortcut.has_value());

  // A press opens the menu as a layer of the window.
  ASSERT_TRUE(kit::OverlayHost::of(&f.window)->layers().empty());
  // The host was checked to have no layers just before, so the single layer counted below must
  // come from this press.
  QTest::mouseClick(card, Qt::LeftButton);
  f.settle();
  EXPECT_EQ(kit::OverlayHost::of(&f.window)->layers().size(), 1u);
}

TEST(AccountCardTest, TakesTheColoursOfTheThemeItIsPlacedIn) {
  CardFixture f(cloud::AccountUser{"u1", QString("Ana"), QString("ana@x.org")});
  const kit::QfPalette& dark = kit::QfPalette::standardDark();
  // Installed on the window before the card exists. `makeCard` builds the card without a parent
  // and places it afterwards, so the title passes only if the card takes its colours from where it
  // ends up, not from where it was made.
  kit::QfThemeScope::install(&f.window, kit::buildAppTheme(kit::QfBrightness::dark, dark));
  AccountCard* card = f.makeCard();
  auto* title = card->findChild<QLabel*>("sidebar-account-title");
  EXPECT_EQ(title->palette().color(QPalette::WindowText), dark.text().toQColor());
  EXPECT_EQ(title->text(), "Ana");
}

// The entries that need account actions stay in the menu but have an empty `action`. Of the six
// items, "decide now", sync and sign out lose theirs; the three that open settings pages do not
// need `actions` and keep working.
TEST(AccountCardTest, WithoutAccountActionsTheirEntriesAreDisabled) {
  CardFixture f(cloud::AccountUser{"u1", QString("Ana"), QString("ana@x.org")});
  f.withActions = false;
  AccountCard* card = f.makeCard();
  QStringList enabled;
  for (const kit::AppMenuEntry& entry : card->menuItems(sync::SyncState::accountSwitchPending)) {
    if (const auto* item = std::get_if<kit::AppMenuItem>(&entry); item && item->action) {
      enabled << item->label;
    }
  }
  EXPECT_EQ(enabled, QStringList({f.texts()->accountTitle(), f.texts()->backupTitle(),
                                  f.texts()->settings()}));
}

// Opens the delete dialog and keeps its answer. `closedWith` has three readings: `nullopt` while
// the dialog is open, `true` when deletion was confirmed, `false` when it was not.
struct DeleteFixture : EnglishWindow {
  std::optional<bool> closedWith;
  // Waits for the dialog without blocking the test. The task and the target are parameters, not
  // captures: parameters are kept in the coroutine's frame, while captures would go with the
  // temporary lambda at the end of the statement, before the dialog closes.
  void open(QString expected) {
    [](QCoro::Task<bool> task, std::optional<bool>& into) -> QCoro::Task<> {
      into = co_await task;
    }(showDeleteAccountDialog(&window, std::move(expected)), closedWith);
    settle();
  }
  kit::MgTextField* field() const {
    return window.findChild<kit::MgTextField*>("account-delete-email");
  }
  // Looks the button up afresh on each call, through the topmost modal, and takes the last button
  // as the delete one. Call it only while the dialog is open, since the results of the casts are
  // used unchecked.
  kit::MgButton* deleteButton() const {
    auto* route = qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&window)->topModal());
    return qobject_cast<kit::MgDialog*>(route->dialog())->buttons().back();
  }
};

TEST(DeleteAccountDialogTest, DeleteStaysOffUntilTheTypedAddressMatchesAndEnterConfirms) {
  DeleteFixture f;
  f.open(" Ana@X.org ");
  ASSERT_NE(f.field(), nullptr);
  // Focus arrives through the event loop, so it is waited for instead of read once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.field()->lineEdit()->hasFocus(); }));
  EXPECT_FALSE(f.deleteButton()->hasPress());
  // One letter short of the address, so a match on just the beginning would show up here.
  QTest::keyClicks(f.field()->lineEdit(), "ana@x.or");
  EXPECT_FALSE(f.deleteButton()->hasPress());
  QTest::keyClick(f.field()->lineEdit(), Qt::Key_Return);  // no match: nothing
  f.settle();
  EXPECT_FALSE(f.closedWith.has_value());
  QTest::keyClicks(f.field()->lineEdit(), "g  ");
  EXPECT_TRUE(f.deleteButton()->hasPress());
  QTest::keyClick(f.field()->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.closedWith.has_value(); }));
  EXPECT_EQ(f.closedWith, true);
}

// Only outer spaces and case are forgiven: a trailing dot is a different address, and an empty
// field never matches a real one.
TEST(DeleteAccountDialogTest, TheTextsMatchTrimmedAndCaseBlind) {
  EXPECT_TRUE(DeleteAccountDialog::matches(" ANA@x.org", "ana@X.ORG "));
  EXPECT_FALSE(DeleteAccountDialog::matches("ana@x.org.", "ana@x.org"));
  EXPECT_FALSE(DeleteAccountDialog::matches("", "ana@x.org"));
}

// Pictures to look at: the card signed in and out, the sign-in dialog and the delete dialog,
// light and dark.
TEST(AccountScreensGrabTest, GrabsLightAndDark) {
  const QString grabs = qEnvironmentVariable("VELLORA_GRAB_DIR");
  // Without a folder there is nowhere to write, so the test is reported as skipped rather than
  // passed.
  if (grabs.isEmpty()) GTEST_SKIP() << "VELLORA_GRAB_DIR not set";
  QDir().mkpath(grabs);
  for (bool dark : {false, true}) {
    const QString mode = dark ? "dark" : "light";
    const kit::QfPalette& palette =
        dark ? kit::QfPalette::standardDark() : kit::QfPalette::standardLight();
    CardFixture f(cloud::AccountUser{"u1", QString("Ana Lima"), QString("ana@x.org")});
    kit::QfThemeScope::install(
        &f.window,
        kit::buildAppTheme(dark ? kit::QfBrightness::dark : kit::QfBrightness::light, palette));
    // Makes the window paint the theme's panel colour behind its children; otherwise the dark
    // pictures would show the default window background.
    f.window.setAutoFillBackground(true);
    QPalette background = f.window.palette();
    background.setColor(QPalette::Window, palette.panel().toQColor());
    f.window.setPalette(background);
    f.sync.set(idleSyncedAgo(180));
    AccountCard* card = f.makeCard();
    f.settle();
    card->grab().save(grabs + "/card-signed-in-" + mode + ".png");
    // A second window, since each fixture is bound to one user for its lifetime.
    CardFixture out(std::nullopt);
    kit::QfThemeScope::install(
        &out.window,
        kit::buildAppTheme(dark ? kit::QfBrightness::dark : kit::QfBrightness::light, palette));
    out.makeCard()->grab().save(grabs + "/card-signed-out-" + mode + ".png");

    RecordingActions actions;
    cloud::AppleAuthProvider apple;
    std::optional<bool> signedIn;
    // A provider that counts as available. Its own sign-in would report a cancel, but the function
    // in the inputs below answers without calling it.
    class Available final : public cloud::AuthProvider {
     public:
      bool available() const override { return true; }
      QCoro::Task<cloud::ProviderSignInResult> signIn() override {
        co_return cloud::ProviderSignInResult::failedWith(cloud::SignInFailure::canceled);
      }
      QCoro::Task<> signOut() override { co_return; }
    } google;
    // The sign-in function ignores the provider and finishes at once with `offline`, so no network
    // or browser is involved.
    SignInDialogInputs inputs{
        [](cloud::AuthProvider&) -> QCoro::Task<cloud::SignInResult> {
          co_return cloud::SignInResult{cloud::SignInStatus::offline, std::nullopt, std::nullopt};
        },
        &google, &apple, &actions};
    [](QCoro::Task<bool> task, std::optional<bool>& into) -> QCoro::Task<> {
      into = co_await task;
    }(showSignInDialog(&f.window, inputs), signedIn);
    f.settle();
    // Starts an attempt as if the Google button had been pressed, so the picture is taken after an
    // attempt that ended offline.
    f.window.findChild<SignInDialog*>()->press(shell::SignInBusy::google);
    f.settle();
    QTest::qWait(300);  // the dialog's entrance
    f.window.grab().save(grabs + "/sign-in-dialog-" + mode + ".png");
    // Closes the sign-in dialog before the next one opens, so the delete dialog is not stacked on
    // it in the picture.
    kit::OverlayHost::of(&f.window)->topModal()->finish();
    f.settle();

    std::optional<bool> deleted;
    [](QCoro::Task<bool> task, std::optional<bool>& into) -> QCoro::Task<> {
      into = co_await task;
    }(showDeleteAccountDialog(&f.window, "ana@x.org"), deleted);
    f.settle();
    // Only part of the address is typed, which pictures the dialog with text in the field and
    // deletion still off.
    QTest::keyClicks(f.window.findChild<kit::MgTextField*>("account-delete-email")->lineEdit(),
                     "ana@x");
    QTest::qWait(300);
    f.window.grab().save(grabs + "/delete-dialog-" + mode + ".png");
  }
}

}  // namespace
