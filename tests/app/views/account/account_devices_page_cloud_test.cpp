// The account section against the fake cloud: its device list as the account's real devices
// (only this app's, the current one first with its badge, then the newest), signing another
// device out through the confirmation and the list read again, and a failed read with its
// retry row.

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/session/secure_session_vault.h"
#include "app/core/log.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/views/account/account_settings_state.h"
#include "app/views/account/engine_account_actions.h"
#include "app/views/settings/account_page.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/app/views/account/fake_sync_engine.h"
#include "tests/app/views/albums/album_test_window.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QSslCertificate>

using namespace vellora;
using namespace vellora::views;
using vellora::testing::await;
using vellora::testing::spinUntil;
using vellora::views::testing::FakeSyncEngine;
using vellora::views::testing::pressDialogButton;
using vellora::views::testing::topDialog;

namespace {

// The device the test signs in with. It is not in the list given to `createAccount`; signing in is
// what adds it to the account.
const QString kThisDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kOldDevice = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kNewDevice = QStringLiteral("cccccccccccccccccccccccccccccccc");
const QString kOtherAppDevice = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
// The two times are 31 days apart, so the expected order of the two other devices leaves no doubt.
constexpr qint64 kOldSeenMs = 1'767'225'600'000;  // 2026-01-01
constexpr qint64 kNewSeenMs = 1'769'904'000'000;  // 2026-02-01

// Builds one device as the server stores it. It is dated as created one day, 86,400,000 ms, before
// it was last seen, so the two times never contradict each other.
QJsonObject pageDeviceJson(const QString& id, const char* app, const char* platform,
                           const char* name, qint64 seenMs) {
  return {{"id", id},
          {"app_id", app},
          {"platform", platform},
          {"name", name},
          {"app_version", "1.0.0"},
          {"created_at_ms", seenMs - 86'400'000},
          {"last_seen_at_ms", seenMs}};
}

// Runs the real account page, service, vault and HTTP client against the fake cloud. Only the
// secret store, photo cache, sync engine and clock are replaced. `SetUp` leaves the service signed
// in; each test then calls `openPage`, which starts the device read, and waits with `devicesShown`
// before looking at widgets.
class AccountDevicesPageTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A fatal failure in the base `SetUp` returns only from that function, so it is checked here
    // before `control` and `peers` are used.
    if (HasFatalFailure()) return;
    // The order here is not the order expected on the page, so a page that shows the list as
    // received fails. The other app's phone is seen one second after the newest Vellora device: it
    // would stand out at once if the filter were missing.
    const QJsonArray devices{
        pageDeviceJson(kOldDevice, "vellora", "windows", "Escritório", kOldSeenMs),
        pageDeviceJson(kOtherAppDevice, "tessaran", "ios", "Phone", kNewSeenMs + 1000),
        pageDeviceJson(kNewDevice, "vellora", "android", "Tablet", kNewSeenMs),
    };
    account = control->createAccount({{"email", "bia@example.com"}, {"devices", devices}});
    user = signIn(account, kThisDevice);
    http.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
    accountApi.emplace(*http);
    store = std::make_shared<vellora::testing::MemorySecretStore>();
    vault.emplace(store);
    // The steps follow the dependencies: the client before the API, the store before the vault,
    // and all of them before the service that is given them.
    service.emplace(*accountApi, *vault, photos, clock, identity, google, apple);
    cloud::AuthSession session;
    session.accessToken = user.accessToken;
    session.refreshToken = user.refreshToken;
    // Valid for another 50 minutes, so the access token does not run out while a test is running.
    session.accessExpiresAtMs = QDateTime::currentMSecsSinceEpoch() + 3'000'000;
    session.user = {user.accountId, QStringLiteral("Bia"), QStringLiteral("bia@example.com")};
    session.provider = QStringLiteral("google");
    // The session is written to the vault and then restored, so the service becomes signed in as
    // it would at a normal start, with no provider sign-in. The restore must come second, as it
    // reads what was written.
    await(vault->writeSession(session));
    await(service->restore());
    actions.emplace(*service, engine, nullptr, toasts);
    // The old sink is kept for `TearDown`: this one captures the fixture, and a line logged after
    // the fixture is gone would otherwise write to a dead object.
    previousSink = core::setLogSink([this](const QString& line) { logLines << line; });
  }
  // The page is deleted by hand because it holds pointers to members such as `service` and
  // `engine`. Its parent `window` is declared before them and so destroyed after them, which would
  // leave the page alive too long. Deleting a null page is fine when no test opened one.
  void TearDown() override {
    delete page;
    core::setLogSink(previousSink);
  }

  // Needs a finished `SetUp`, as it takes the addresses of the service and the actions held in
  // optionals.
  void openPage() {
    SettingsAccountInputs inputs;
    inputs.account = &*service;
    inputs.photos = &photos;
    inputs.engine = &engine;
    inputs.actions = &*actions;
    page = new AccountPage(std::move(inputs), &window.window);
    page->setGeometry(0, 0, 700, 560);
    page->show();
  }
  // `processEvents` alone does not carry out `deleteLater`, so those deletions are sent
  // explicitly; otherwise replaced rows could still be found as children. It repeats because
  // handling one event may post others.
  static void settle() {
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Returns once the read has ended either way, with a list or with a failure. The caller has to
  // check which one it was.
  bool devicesShown() {
    return spinUntil(
        [this] { return page->state()->devices().has_value() || page->state()->devicesFailed(); });
  }
  // Returns the first match that is visible within the page, or null. Hidden widgets count as
  // absent, which is what lets a test check that a row or button is gone.
  template <typename W = QWidget>
  W* find(const QString& key) const {
    for (W* widget : page->findChildren<W*>(key)) {
      if (widget->isVisibleTo(page)) return widget;
    }
    return nullptr;
  }
  // The keys of the shown device rows, in order.
  QStringList rowKeys() const {
    QStringList keys;
    QWidget* list = find("settings-account-devices");
    if (!list) return keys;
    // Direct children only, so that the badge inside a row, whose key starts the same way, is not
    // counted as a row. The order is that of the child list.
    for (QWidget* child : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->objectName().startsWith("settings-account-device-")) keys << child->objectName();
    }
    return keys;
  }
  // Counts in the server's own log for this account, so it shows what was really sent, not what
  // the client believes.
  int requestsTo(const QString& route) {
    int count = 0;
    for (const QJsonObject& entry : control->log(user.accountId)) {
      if (entry.value("route").toString() == route) ++count;
    }
    return count;
  }

  views::testing::EnglishWindow window;
  QJsonObject account;
  SignedIn user;
  // Optional because they can be built only once the fake cloud is running and its address and
  // certificate are known.
  std::optional<cloud::SyncHttpClient> http;
  std::optional<cloud::AccountApi> accountApi;
  core::ManualClock clock{QDateTime::currentDateTime()};
  std::shared_ptr<vellora::testing::MemorySecretStore> store;
  std::optional<cloud::SecureSessionVault> vault;
  vellora::testing::FakePhotoCache photos;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  // Both provider slots get the same type; the tests never sign in through them, as the session
  // comes from the vault.
  cloud::AppleAuthProvider google;
  cloud::AppleAuthProvider apple;
  std::optional<cloud::AccountService> service;
  FakeSyncEngine engine;
  kit::QtTimerScheduler timers;
  kit::MgToastController toasts{timers};
  std::optional<EngineAccountActions> actions;
  AccountPage* page = nullptr;
  QStringList logLines;
  core::LogSink previousSink;
};

TEST_F(AccountDevicesPageTest, OnlyThisAppsDevicesTheCurrentOneFirstWithItsBadge) {
  openPage();
  ASSERT_TRUE(devicesShown());
  settle();
  // This device, then February's, then January's.
  EXPECT_EQ(rowKeys(), (QStringList{"settings-account-device-" + kThisDevice,
                                    "settings-account-device-" + kNewDevice,
                                    "settings-account-device-" + kOldDevice}));
  QWidget* current = find("settings-account-device-" + kThisDevice);
  ASSERT_NE(current, nullptr);
  auto* badge = current->findChild<QLabel*>("settings-account-device-badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->text(), "This computer");  // the test device signs in as a Mac
  // No button at all in the current row: a user leaves this device by signing out, not through the
  // device list.
  EXPECT_EQ(current->findChild<kit::MgButton*>(), nullptr);
  EXPECT_NE(find("settings-account-revoke-" + kOldDevice), nullptr);
  EXPECT_NE(find("settings-account-revoke-" + kNewDevice), nullptr);
  EXPECT_EQ(find("settings-account-revoke-" + kThisDevice), nullptr);
  EXPECT_EQ(find("settings-account-device-" + kOtherAppDevice), nullptr);
  // A desktop names its platform; a phone does not.
  QStringList oldTexts;
  for (QLabel* label : find("settings-account-device-" + kOldDevice)->findChildren<QLabel*>()) {
    oldTexts << label->text();
  }
  // Only the part before the date is compared, so the test does not depend on how the date is
  // written.
  EXPECT_TRUE(oldTexts.join("\n").contains("Windows · Seen on "))
      << oldTexts.join("|").toStdString();
}

TEST_F(AccountDevicesPageTest, RevokingAskesFirstThenReadsTheListAgain) {
  openPage();
  ASSERT_TRUE(devicesShown());
  settle();
  // Opening the page has already read the list, so the second read is recognised by the count
  // going up from here.
  const int listsBefore = requestsTo("GET /v1/me/devices");
  auto* revoke = find<kit::MgButton>("settings-account-revoke-" + kOldDevice);
  ASSERT_NE(revoke, nullptr);
  QTest::mouseClick(revoke, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([this] { return topDialog(&window.window) != nullptr; }));
  settle();
  EXPECT_EQ(topDialog(&window.window)->titleLabel()->text(), "Sign out of Escritório?");
  ASSERT_TRUE(pressDialogButton(topDialog(&window.window), "Sign out"));
  // The first list already satisfies `devicesShown`, so waiting on that alone could return before
  // the second read was even sent.
  ASSERT_TRUE(spinUntil([&] { return requestsTo("GET /v1/me/devices") > listsBefore; }));
  ASSERT_TRUE(devicesShown());
  settle();
  // One press and one confirmation must send exactly one delete, and the row is gone because the
  // server no longer lists the device.
  EXPECT_EQ(requestsTo("DELETE /v1/me/devices/{id}"), 1);
  EXPECT_EQ(rowKeys(), (QStringList{"settings-account-device-" + kThisDevice,
                                    "settings-account-device-" + kNewDevice}));
  QStringList toastTexts;
  for (const kit::MgToast& toast : *toasts.toasts()) toastTexts << toast.message;
  EXPECT_EQ(toastTexts, QStringList{"Escritório was signed out."});
}

TEST_F(AccountDevicesPageTest, AFailedReadShowsTheRetryRowAndARetryClearsIt) {
  // Must be in place before the page opens, since opening it sends the read that is meant to fail.
  control->addFault(user.accountId,
                    {{"route", "GET /v1/me/devices"}, {"status", 503}, {"message", "unavailable"}});
  openPage();
  ASSERT_TRUE(devicesShown());
  settle();
  EXPECT_TRUE(page->state()->devicesFailed());
  // The whole log is compared: one line, naming the kind of error but not the server's message.
  EXPECT_EQ(logLines, QStringList{"conta: falha ao ler os aparelhos: SyncApiException"});
  auto* retry = find<kit::MgButton>("settings-account-devices-retry");
  ASSERT_NE(retry, nullptr);
  QTest::mouseClick(retry, Qt::LeftButton);
  // Waits for the list itself, not `devicesShown`, which the failure still on record would satisfy
  // at once.
  ASSERT_TRUE(spinUntil([this] { return page->state()->devices().has_value(); }));
  settle();
  EXPECT_FALSE(page->state()->devicesFailed());
  EXPECT_EQ(find("settings-account-devices-retry"), nullptr);
  // The same three rows as after a first read that works.
  EXPECT_EQ(rowKeys().size(), 3);
}

// The signed-in account section with its real devices, light and dark, for a person to look at.
TEST_F(AccountDevicesPageTest, GrabsTheSignedInSectionLightAndDark) {
  const QString dir = qEnvironmentVariable("VELLORA_GRAB_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "VELLORA_GRAB_DIR not set";
  QDir().mkpath(dir);
  sync::SyncStatus status;
  status.state = sync::SyncState::idle;
  // Real time is used here, so the picture shows a sync from about ten minutes ago, with two
  // changes still pending.
  status.lastSyncAt = QDateTime::currentDateTime().addSecs(-600);
  status.pending = 2;
  engine.setStatus(status);
  for (const bool dark : {false, true}) {
    const kit::QfPalette& palette =
        dark ? kit::QfPalette::standardDark() : kit::QfPalette::standardLight();
    kit::QfThemeScope::install(
        &window.window,
        kit::buildAppTheme(dark ? kit::QfBrightness::dark : kit::QfBrightness::light, palette));
    window.window.setAutoFillBackground(true);
    QPalette background = window.window.palette();
    background.setColor(QPalette::Window, palette.panel().toQColor());
    window.window.setPalette(background);
    // Each pass needs a new page, made after the theme is installed. The first pass deletes a null
    // pointer, which does nothing; the last page is left for `TearDown`.
    delete page;
    openPage();
    ASSERT_TRUE(devicesShown());
    settle();
    const QString name =
        QStringLiteral("%1/settings-account-devices-%2.png").arg(dir, dark ? "dark" : "light");
    // The result of `save` is checked, so a folder that cannot be written to fails the test.
    EXPECT_TRUE(window.window.grab(QRect(0, 0, 700, 560)).save(name));
  }
}

// Checks the ordering function alone, without a server. "me" was seen longest ago, at 0, yet comes
// first because it is current; "other" has the latest time, 9, and is dropped for its app; "new"
// at 5 then precedes "old" at 1.
TEST(AccountDevicesOrderTest, ThisAppsDevicesCurrentFirstThenNewest) {
  const auto device = [](const char* id, const char* app, qint64 seenMs, bool current) {
    cloud::AccountDevice d;
    d.id = QString::fromLatin1(id);
    d.appId = QString::fromLatin1(app);
    d.lastSeenAt = QDateTime::fromMSecsSinceEpoch(seenMs, Qt::UTC);
    d.current = current;
    return d;
  };
  const QList<cloud::AccountDevice> sorted =
      appDevicesInOrder({device("old", "vellora", 1, false), device("other", "tessaran", 9, false),
                         device("me", "vellora", 0, true), device("new", "vellora", 5, false)});
  QStringList ids;
  for (const cloud::AccountDevice& d : sorted) ids << d.id;
  EXPECT_EQ(ids, (QStringList{"me", "new", "old"}));
}

}  // namespace
