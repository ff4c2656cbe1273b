// The sync engine and its realtime socket against the fake cloud: what the service announces
// starts cycles (or not), reaches the media-change stream, or stops the engine for an update.

#include "tests/app/sync/engine_device.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;
using vellora::testing::EngineDevice;
using vellora::testing::spinUntil;

namespace {

// Both computers in a test belong to the one account made in SetUp, so a change pushed by one can
// be pulled by the other. Assertions on traffic read the service's request log for that account.
class SyncEngineSocketCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so this check is what
    // keeps the lines below from using a cloud that did not come up.
    if (HasFatalFailure()) return;
    account = control->createAccount();
    accountId = account.value("id").toString();
  }

  // Each call signs the same account in under the new computer's own device id, so the service
  // sees two devices rather than one device twice.
  std::unique_ptr<EngineDevice> device(bool realtime) {
    auto computer = std::make_unique<EngineDevice>(peers, QString(), realtime);
    const SignedIn user = signIn(account, computer->deviceId());
    computer->signIn(user.accountId, user.accessToken, user.refreshToken);
    return computer;
  }

  int velloraPulls() {
    int count = 0;
    for (const QJsonObject& entry : control->log(accountId)) {
      // The logged route keeps the `{app}` placeholder, so it matches every app's pull; the path
      // is what narrows the count to vellora.
      if (entry.value("route").toString() == "GET /v1/sync/{app}/pull" &&
          entry.value("path").toString().contains("/v1/sync/vellora/")) {
        ++count;
      }
    }
    return count;
  }

  QJsonObject account;
  QString accountId;
};

TEST_F(SyncEngineSocketCloudTest, AThemeSetOnOneComputerArrivesOnTheOtherByItself) {
  auto a = device(false);
  auto b = device(true);
  // B's socket has to be up before A writes, so that the change can reach B as an announcement.
  ASSERT_TRUE(spinUntil([&] { return b->engine->status().realtime; }, 20000));
  std::vector<qint64> media;
  core::Subscription listening =
      b->engine->mediaChanges().listen([&](qint64 seq) { media.push_back(seq); });

  a->write("theme_mode", "dark");
  a->sync();
  // Told of the change on its socket, B runs a cycle of its own.
  EXPECT_TRUE(spinUntil([&] { return b->pref("theme_mode") == "dark"; }, 20000));

  control->post(accountId, "media_changed", {{"seq", 7}});
  EXPECT_TRUE(spinUntil([&] { return !media.empty(); }, 20000));
  EXPECT_EQ(media, std::vector<qint64>{7});
}

TEST_F(SyncEngineSocketCloudTest, AnnouncementsAtTheCursorStartNothingAndANewerSchemaStopsSync) {
  auto a = device(false);
  // Pulls made while signing in are wiped, so the counts below start at zero.
  control->clearLog(accountId);
  a->engine->onRemoteChanged(a->engine->cursor());
  a->engine->onHello({a->engine->cursor(), 1});
  // That nothing happens cannot be waited for, so a wrongly started cycle gets a short while to
  // show up in the log.
  vellora::testing::spin(50);
  EXPECT_EQ(velloraPulls(), 0);

  // The service holds no such change; a sequence number one past the cursor is enough to start a
  // pull.
  a->engine->onRemoteChanged(a->engine->cursor() + 1);
  EXPECT_TRUE(spinUntil([&] { return velloraPulls() == 1; }));
  await(a->engine->quiesce());

  // Five past the cursor would normally call for a pull, but schema version 2 takes precedence:
  // even the explicit sync below leaves the count at 1.
  a->engine->onHello({a->engine->cursor() + 5, 2});
  EXPECT_EQ(a->engine->status().state, SyncState::needsUpdate);
  a->sync();
  EXPECT_EQ(velloraPulls(), 1);
  EXPECT_EQ(a->engine->status().state, SyncState::needsUpdate);
}

TEST_F(SyncEngineSocketCloudTest, AnOwnChangePulledBackMovesOnlyTheCursor) {
  auto a = device(false);
  // The push's answer does not follow the cursor: the pull brings A's own record back.
  control->addFault(
      accountId, {{"route", "POST /v1/sync/{app}/push"}, {"set", QJsonObject{{"first_seq", 99}}}});
  a->write("theme_mode", "dark");
  // Taken after the write and before the sync, so the comparison below would show if pulling the
  // record back had stamped it anew.
  const std::optional<QString> stamp = a->meta("settings_hlc:theme_mode");
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  // With `first_seq` altered to 99, the cursor gets from 0 to 1 through the pull.
  EXPECT_EQ(a->engine->cursor(), 1);
  EXPECT_EQ(a->meta("cursor"), "1");
  EXPECT_EQ(a->pref("theme_mode"), "dark");
  EXPECT_EQ(a->meta("settings_hlc:theme_mode"), stamp);
  EXPECT_EQ(a->outboxCount(), 0);
}

}  // namespace
