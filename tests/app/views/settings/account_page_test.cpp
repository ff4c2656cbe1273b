// The settings' account page over a real account service restored from a vault in memory:
// the names it shows, the photo switch and the way back to the signed-out page. With
// VELLORA_GRAB_DIR set, both pages are grabbed light and dark.

#include "app/views/settings/account_page.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/interactive.h"
#include "app/kit/mg/labeled_row.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/views/account/account_actions.h"
#include "app/views/account/account_avatar.h"
#include "app/views/account/account_settings_state.h"
#include "tests/app/views/account/account_harness.h"
#include "tests/app/views/account/fake_sync_engine.h"
#include "tests/app/views/albums/album_test_window.h"
#include "tests/support/async.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace vellora;
using namespace vellora::views;
using vellora::views::testing::AccountHarness;
using vellora::views::testing::EnglishWindow;
using vellora::views::testing::FakeSyncEngine;
using vellora::views::testing::Gate;

namespace {

// A user without a value gives the signed-out page. No sync engine or account actions are handed
// in, so these tests cover only the profile and sign-in parts.
struct AccountPageFixture : EnglishWindow {
  // `dark`: built under the app's dark or light theme, on the dialog's background.
  explicit AccountPageFixture(std::optional<cloud::AccountUser> user,
                              std::optional<bool> dark = std::nullopt)
      : account(std::move(user)) {
    // Without a value for `dark` the window keeps its theme as it is. The theme goes in before the
    // page is created, so the page is built under it from the start.
    if (dark) {
      const kit::QfPalette& palette =
          *dark ? kit::QfPalette::standardDark() : kit::QfPalette::standardLight();
      kit::QfThemeScope::install(
          &window,
          kit::buildAppTheme(*dark ? kit::QfBrightness::dark : kit::QfBrightness::light, palette));
      // The window is what gets grabbed, so it has to paint the panel colour behind the page
      // itself.
      window.setAutoFillBackground(true);
      QPalette background = window.palette();
      background.setColor(QPalette::Window, palette.panel().toQColor());
      window.setPalette(background);
    }
    SettingsAccountInputs inputs;
    inputs.account = &account.service;
    inputs.photos = &account.photos;
    // Counts the call and answers false without touching the account, so the page stays signed out
    // and a test can check the count alone.
    inputs.signIn = [this](QWidget*) -> QCoro::Task<bool> {
      ++signIns;
      co_return false;
    };
    page = new AccountPage(std::move(inputs), &window);
    page->setGeometry(0, 0, 620, 400);
    page->show();
    settleColumns();
  }
  // Runs pending events and deletes the replaced columns.
  static void settleColumns() {
    for (int i = 0; i < 4; ++i) {
      // Outside a running event loop, processEvents leaves deferred deletions waiting, so they are
      // sent explicitly, with null meaning every receiver. The rounds repeat because a rebuild or
      // a deletion can post further events.
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // A replaced column can still be a child of the page with the same object names until it is
  // deleted, so hidden matches are skipped. isVisibleTo asks only whether something up to the page
  // is hidden, which makes the answer independent of the window being on screen.
  template <typename W = QWidget>
  W* find(const QString& key) const {
    for (W* widget : page->findChildren<W*>(key)) {
      if (widget->isVisibleTo(page)) return widget;
    }
    return nullptr;
  }
  QString text(const QString& key) const {
    auto* label = find<QLabel>(key);
    return label ? label->text() : QStringLiteral("<none>");
  }

  AccountHarness account;
  AccountPage* page = nullptr;
  int signIns = 0;
};

// The id is fixed because its first eight characters, 01234567, are the name expected when a user
// has neither a usable name nor an e-mail.
cloud::AccountUser userOf(std::optional<QString> name, std::optional<QString> email) {
  return cloud::AccountUser{QStringLiteral("0123456789abcdef"), std::move(name), std::move(email)};
}

TEST(AccountPageTest, ThePrimaryNameAndTheEmailUnderIt) {
  struct Case {
    const char* what;
    cloud::AccountUser user;
    QString primary;
    QString second;  // "<none>": no second line
  };
  // The first line takes the trimmed name, then the e-mail, then the start of the id. The e-mail
  // gets a second line only when a name took the first: " Ana Lima " gives "Ana Lima" over the
  // address, while three spaces give the address once and nothing under it.
  const std::vector<Case> cases = {
      {"name and e-mail", userOf(" Ana Lima ", "ana@example.com"), "Ana Lima", "ana@example.com"},
      {"spaces only", userOf("   ", "ana@example.com"), "ana@example.com", "<none>"},
      {"name alone", userOf("Ana", std::nullopt), "Ana", "<none>"},
      {"e-mail alone", userOf(std::nullopt, "ana@example.com"), "ana@example.com", "<none>"},
      {"spaces and no e-mail", userOf("  ", std::nullopt), "01234567", "<none>"},
      {"neither", userOf(std::nullopt, std::nullopt), "01234567", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccountPageFixture f(c.user);
    EXPECT_EQ(f.text("settings-account-name"), c.primary);
    EXPECT_EQ(f.text("settings-account-email"), c.second);
    // The sign-in button belongs to the signed-out page and must not appear even for a user with
    // no name or e-mail.
    EXPECT_EQ(f.find("settings-account-sign-in"), nullptr);
    auto* avatar = f.find<kit::MgInteractive>("settings-account-avatar");
    ASSERT_NE(avatar, nullptr);
    ASSERT_NE(avatar->findChild<AccountAvatar*>(), nullptr);
    EXPECT_EQ(avatar->findChild<AccountAvatar*>()->size(), QSize(48, 48));
    EXPECT_EQ(avatar->accessibleName(), "Profile image");
  }
}

TEST(AccountPageTest, TheAvatarSwitchesThePhotoAndTheLastStatesOfThePageFollowTheProfile) {
  AccountPageFixture f(userOf("Ana", "ana@example.com"));
  // The click toggles, so the test first makes sure that it starts from a shown photo.
  ASSERT_FALSE(f.account.service.currentProfile()->photoHidden);
  QTest::mouseClick(f.find("settings-account-avatar"), Qt::LeftButton);
  ASSERT_TRUE(vellora::testing::spinUntil(
      [&] { return f.page->profile() && f.page->profile()->photoHidden; }));
  // The page rebuilds its columns for the new profile. The avatar is therefore looked up again for
  // the second click, as the first widget may be deleted by now.
  f.settleColumns();
  EXPECT_TRUE(f.account.service.currentProfile()->photoHidden);
  // The rebuilt page switches back with the profile's new flag.
  QTest::mouseClick(f.find("settings-account-avatar"), Qt::LeftButton);
  ASSERT_TRUE(vellora::testing::spinUntil(
      [&] { return f.page->profile() && !f.page->profile()->photoHidden; }));
  f.settleColumns();

  // Signed out elsewhere (the card's sign out, a lost session): the sign-in row comes back.
  vellora::testing::await(f.account.service.clearLocal());
  f.settleColumns();
  // Clearing the account must empty the page's own copy of the profile too, not just the
  // service's.
  EXPECT_FALSE(f.page->profile().has_value());
  EXPECT_EQ(f.find("settings-account-name"), nullptr);
  EXPECT_EQ(f.find("settings-account-avatar"), nullptr);
  auto* signIn = f.find<kit::MgButton>("settings-account-sign-in");
  ASSERT_NE(signIn, nullptr);
  QTest::mouseClick(signIn, Qt::LeftButton);
  f.settleColumns();
  // Exactly one call: a handler connected again at each rebuild would count more.
  EXPECT_EQ(f.signIns, 1);
}

TEST(AccountPageTest, WithoutASignInTheButtonIsInert) {
  EnglishWindow w;
  AccountHarness account(std::nullopt);
  // The third input, the sign-in callback, is left empty, and the window owns the page.
  auto* page =
      new AccountPage(SettingsAccountInputs{&account.service, &account.photos, {}}, &w.window);
  page->show();
  AccountPageFixture::settleColumns();
  auto* signIn = page->findChild<kit::MgButton*>("settings-account-sign-in");
  ASSERT_NE(signIn, nullptr);
  // The button is still shown, but without a press handler, so it cannot call the empty callback.
  EXPECT_FALSE(signIn->hasPress());
}

// Records the flows the page starts; sync now waits until the test lets it end.
class RecordingAccountActions final : public AccountActions {
 public:
  // The flows answer without changing the account, so the page stays signed in after them. Each
  // notes its name before anything else, and `calls` thus keeps the order in which they were
  // started.
  QCoro::Task<bool> signOut(QWidget*) override {
    calls << "signOut";
    co_return false;
  }
  QCoro::Task<bool> resolvePendingSwitch(QWidget*) override {
    calls << "resolve";
    co_return true;
  }
  QCoro::Task<> syncNow() override {
    // Noted before the wait, so a sync that is still running already appears in the list.
    calls << "sync";
    co_await syncGate.wait();
  }
  // Leaves no entry in `calls`, and neither does revokeDevice, so an empty list does not prove
  // that these two were not called.
  void showUpdateRequired(QWidget*) override {}
  QCoro::Task<bool> deleteAccount(QWidget*) override {
    calls << "delete";
    co_return false;
  }
  QCoro::Task<bool> revokeDevice(QWidget*, cloud::AccountDevice) override { co_return false; }
  QStringList calls;
  // Holds syncNow open until a test opens it. The value passed to open() is not used by syncNow.
  Gate<bool> syncGate;
};

// The signed-in page with its sync part over a scripted engine; the account has no network,
// so the device list ends failed.
struct SyncPageFixture : EnglishWindow {
  SyncPageFixture() : account(userOf("Ana", "ana@example.com")) {
    SettingsAccountInputs inputs;
    inputs.account = &account.service;
    inputs.photos = &account.photos;
    // The engine and the actions are what this fixture adds over the plain page; the sign-in
    // callback stays empty because the user is already signed in.
    inputs.engine = &engine;
    inputs.actions = &actions;
    page = new AccountPage(std::move(inputs), &window);
    page->setGeometry(0, 0, 700, 600);
    page->show();
    // Waits for the first device request to fail, so its late result cannot rebuild the page in
    // the middle of a test.
    EXPECT_TRUE(vellora::testing::spinUntil([this] { return page->state()->devicesFailed(); }));
    AccountPageFixture::settleColumns();
  }
  // The page holds pointers to account, engine and actions. These members are destroyed before the
  // base class's window, which would otherwise delete the page only after them.
  ~SyncPageFixture() { delete page; }
  static cloud::AccountUser userOf(QString name, QString email) {
    return cloud::AccountUser{QStringLiteral("0123456789abcdef"), name, email};
  }
  template <typename W = QWidget>
  W* find(const QString& key) const {
    for (W* widget : page->findChildren<W*>(key)) {
      if (widget->isVisibleTo(page)) return widget;
    }
    return nullptr;
  }
  void setStatus(sync::SyncState state, qint64 pending) {
    // Starts from a fresh status each time, so nothing from an earlier call carries over. The page
    // is settled before returning, which means that widgets found before the call may be gone.
    sync::SyncStatus status;
    status.state = state;
    status.pending = pending;
    engine.setStatus(status);
    AccountPageFixture::settleColumns();
  }
  // The description of the status row, or "<none>".
  QString statusDescription() const {
    QWidget* line = find("settings-account-status");
    if (!line) return "<none>";
    for (QWidget* up = line; up; up = up->parentWidget()) {
      if (auto* row = qobject_cast<kit::MgLabeledRow*>(up)) {
        for (QLabel* label : row->findChildren<QLabel*>()) {
          if (label->text().contains("to send")) return label->text();
        }
        return "<none>";
      }
    }
    return "<none>";
  }

  AccountHarness account;
  FakeSyncEngine engine;
  RecordingAccountActions actions;
  AccountPage* page = nullptr;
};

TEST(AccountPageSyncTest, TheStatusRowFollowsTheSyncState) {
  struct Case {
    const char* what;
    sync::SyncState state;
    qint64 pending;
    bool resolve;      // the resolve button instead of sync now
    bool syncEnabled;  // sync now can be pressed
    QString description;
    QString line;
  };
  const std::vector<Case> cases = {
      {"idle with changes", sync::SyncState::idle, 2, false, true, "2 changes to send",
       "Not synced yet"},
      {"needs an update", sync::SyncState::needsUpdate, 0, false, false, "<none>",
       "Update Vellora to keep syncing."},
      {"another account's changes", sync::SyncState::accountSwitchPending, 3, true, false, "<none>",
       "Waiting for confirmation: changes from another account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyncPageFixture f;
    f.setStatus(c.state, c.pending);
    auto* line = f.find<QLabel>("settings-account-status");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), c.line);
    EXPECT_EQ(f.statusDescription(), c.description);
    auto* resolve = f.find<kit::MgButton>("settings-account-resolve");
    auto* syncNow = f.find<kit::MgButton>("settings-account-sync-now");
    EXPECT_EQ(resolve != nullptr, c.resolve);
    // Together with the line above, this demands exactly one of the two buttons, never both and
    // never neither.
    EXPECT_EQ(syncNow == nullptr, c.resolve);
    if (syncNow) {
      EXPECT_EQ(syncNow->hasPress(), c.syncEnabled);
    }
    if (resolve) {
      QTest::mouseClick(resolve, Qt::LeftButton);
      AccountPageFixture::settleColumns();
      // The recorder answers true to the resolve flow, and still no "sync" may follow: the page
      // does not start one by itself.
      EXPECT_EQ(f.actions.calls, QStringList{"resolve"});
    }
  }
}

TEST(AccountPageSyncTest, SyncNowIsOffWhileItRunsAndReadsTheDevicesAfter) {
  SyncPageFixture f;
  f.setStatus(sync::SyncState::idle, 0);
  auto* syncNow = f.find<kit::MgButton>("settings-account-sync-now");
  ASSERT_NE(syncNow, nullptr);
  QTest::mouseClick(syncNow, Qt::LeftButton);
  AccountPageFixture::settleColumns();
  // The flow is now suspended at the gate, so this is the state in the middle of a sync.
  EXPECT_TRUE(f.page->state()->syncing());
  // Looked up again, because the page may have rebuilt its columns when the sync began; `syncNow`
  // may point to a deleted button.
  EXPECT_FALSE(f.find<kit::MgButton>("settings-account-sync-now")->hasPress());
  f.actions.syncGate.open(true);
  AccountPageFixture::settleColumns();
  EXPECT_FALSE(f.page->state()->syncing());
  EXPECT_TRUE(f.find<kit::MgButton>("settings-account-sync-now")->hasPress());
  // One entry for the whole run, so finishing a sync does not start another.
  EXPECT_EQ(f.actions.calls, QStringList{"sync"});
  // The list is read again: it fails again here, and the retry row is back.
  EXPECT_TRUE(vellora::testing::spinUntil([&] { return f.page->state()->devicesFailed(); }));
  AccountPageFixture::settleColumns();
  EXPECT_NE(f.find("settings-account-devices-retry"), nullptr);
}

TEST(AccountPageSyncTest, SignOutAndDeleteRunTheAccountFlows) {
  SyncPageFixture f;
  QTest::mouseClick(f.find<kit::MgButton>("settings-account-sign-out"), Qt::LeftButton);
  // Pressed without settling first. The sign-out flow answers false and leaves the page signed in,
  // so the delete button is still there.
  QTest::mouseClick(f.find<kit::MgButton>("settings-account-delete"), Qt::LeftButton);
  AccountPageFixture::settleColumns();
  EXPECT_EQ(f.actions.calls, (QStringList{"signOut", "delete"}));
}

// Both pages in both themes, for a person to look at.
TEST(AccountPageTest, GrabsBothPagesLightAndDark) {
  // Skipped unless the variable names a folder, so an ordinary run writes no files.
  const QString dir = qEnvironmentVariable("VELLORA_GRAB_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "VELLORA_GRAB_DIR not set";
  QDir().mkpath(dir);
  for (const bool signedIn : {false, true}) {
    for (const bool dark : {false, true}) {
      // Stays without a value in the signed-out rounds, which is how the fixture picks that page.
      std::optional<cloud::AccountUser> user;
      if (signedIn) user = userOf("Ana Lima", "ana@example.com");
      AccountPageFixture f(user, dark);
      // Cut from the fixture's height of 400 to 320, to match the rectangle grabbed below.
      f.page->resize(620, 320);
      f.settleColumns();
      // Four pictures result, one for each pairing, such as settings-account-signed-in-dark.png.
      // Fixed names mean that a second run overwrites the first.
      const QString name =
          QStringLiteral("%1/settings-account-%2-%3.png")
              .arg(dir, signedIn ? "signed-in" : "signed-out", dark ? "dark" : "light");
      EXPECT_TRUE(f.window.grab(QRect(0, 0, 620, 320)).save(name));
    }
  }
}

}  // namespace
