// The app's start of sync: one start for the life of the app, whose failure is one log line and
// never reaches the app.

#include "app/sync/sync_service.h"
#include "app/core/log.h"
#include "tests/app/sync/engine_device.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <memory>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;
using vellora::testing::EngineDevice;

namespace {

class SyncServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = core::setLogSink([this](const QString& line) { lines << line; });
    computer.engine =
        std::make_unique<SyncEngine>(SyncEngineConfig{{computer.adapter}}, computer.db,
                                     computer.service, computer.caller, computer.timers);
    service.emplace(*computer.engine, computer.service);
  }
  void TearDown() override { core::setLogSink(previousSink); }

  // No cloud is reached in these tests.
  vellora::testing::CloudPeers peers{"https://127.0.0.1:9", {}, {}, {}};
  EngineDevice computer{peers};
  std::optional<SyncService> service;
  QStringList lines;
  core::LogSink previousSink;
};

TEST_F(SyncServiceTest, AFailedStartIsOneLogLineAndEveryCallerWaitsForThatOneStart) {
  // A session file that cannot be read fails the session's restore.
  ASSERT_TRUE(QDir(computer.root).mkdir("session.json"));
  auto first = service->startSyncOnce();
  auto second = service->startSyncOnce();
  await(std::move(first));
  await(std::move(second));
  await(service->startSyncOnce());
  EXPECT_EQ(lines, QStringList{"sync: falha ao começar: SessionFileException"});
  EXPECT_FALSE(computer.engine->started());
  service->syncNowIfStarted();
  EXPECT_EQ(computer.engine->status().state, SyncState::off);
}

TEST_F(SyncServiceTest, SignedOutTheStartLeavesTheEngineStartedWithNothingToSync) {
  await(service->startSyncOnce());
  EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
  EXPECT_TRUE(computer.engine->started());
  EXPECT_EQ(computer.engine->status().state, SyncState::signedOut);
  service->syncNowIfStarted();
  vellora::testing::spin(20);
  EXPECT_EQ(computer.engine->status().state, SyncState::signedOut);
}

}  // namespace
