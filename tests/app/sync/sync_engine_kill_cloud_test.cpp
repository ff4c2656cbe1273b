// A computer killed (SIGKILL) while the service holds its push, before or after storing it:
// started again over the same folder, it sends that batch first, under the same id and with the
// same rows, and the service keeps each change once. The killed computer is this test program
// run again as a child, driven by lines on its standard input.

#include "tests/app/sync/engine_device.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;
using vellora::testing::EngineDevice;
using vellora::testing::spinUntil;

namespace {

constexpr char kSyncChildFolder[] = "VELLORA_SYNC_CHILD_FOLDER";

void childSays(const QString& text) {
  std::printf("child: %s\n", qPrintable(text));
  std::fflush(stdout);
}

// The child: one computer over the folder it is given, signed in from its session file.
// Commands: "write <key> <value>", "sync", "quit"; each answered "child: done <command>".
TEST(SyncKillChild, RunsLineCommands) {
  if (qEnvironmentVariableIsEmpty(kSyncChildFolder)) GTEST_SKIP() << "run by the kill tests";
  const auto peers = vellora::testing::cloudPeersFromEnvironment();
  ASSERT_TRUE(peers);
  EngineDevice computer(*peers, qEnvironmentVariable(kSyncChildFolder));
  computer.start();
  childSays("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    const QString command = QString::fromStdString(line);
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    if (words[0] == "quit") break;
    if (words[0] == "write" && words.size() == 3) computer.write(words[1], words[2]);
    if (words[0] == "sync") computer.sync();
    childSays("done " + command);
  }
}

class SyncKillCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  // The engine's pushes the service saw, in order: their bodies as JSON.
  QList<QJsonObject> pushes(const QString& accountId) {
    QList<QJsonObject> bodies;
    for (const QJsonObject& entry : control->log(accountId)) {
      if (entry.value("path").toString() == "/v1/sync/vellora/push") {
        bodies << QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object();
      }
    }
    return bodies;
  }

  static bool readUntil(QProcess& child, const QByteArray& token, QByteArray& out) {
    // Bounds against a hung child only; nothing here measures speed.
    while (!out.contains(token) && child.waitForReadyRead(60'000)) {
      out += child.readAllStandardOutput();
    }
    return out.contains(token);
  }
};

TEST_F(SyncKillCloudTest, APushCutOffByAKillGoesFirstOnRestartUnderItsBatchId) {
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "held after storing" : "held before storing");
    const QJsonObject account = control->createAccount();
    const QString accountId = account.value("id").toString();
    QTemporaryDir folder;
    {
      EngineDevice setup(peers, folder.path());
      const SignedIn user = signIn(account, setup.deviceId());
      setup.storeSession(user.accountId, user.accessToken, user.refreshToken);
    }
    control->addFault(accountId, {{"route", "POST /v1/sync/{app}/push"},
                                  {"action", stored ? "stall_body" : "stall"}});

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kSyncChildFolder, folder.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SyncKillChild.RunsLineCommands"});
    QByteArray out;
    ASSERT_TRUE(readUntil(child, "child: ready", out)) << out.toStdString();
    child.write("write theme_mode dark\nsync\n");
    ASSERT_TRUE(spinUntil([&] { return !pushes(accountId).isEmpty(); }, 60'000));
    child.kill();  // SIGKILL
    child.waitForFinished(60'000);
    EXPECT_EQ(control->syncState(accountId, "vellora").value("last_seq").toInt(), stored ? 1 : 0);
    control->clearFaults(accountId);

    EngineDevice again(peers, folder.path());
    again.start();
    const QList<QJsonObject> sent = pushes(accountId);
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[1].value("batch_id"), sent[0].value("batch_id"));
    EXPECT_EQ(sent[1].value("changes"), sent[0].value("changes"));
    EXPECT_EQ(sent[0].value("changes").toArray().size(), 1);
    EXPECT_EQ(again.engine->status().state, SyncState::idle);
    EXPECT_EQ(again.outboxCount(), 0);
    EXPECT_EQ(again.engine->cursor(), 1);
    EXPECT_EQ(control->syncState(accountId, "vellora").value("last_seq").toInt(), 1);

    EngineDevice other(peers);
    const SignedIn user = signIn(account, other.deviceId());
    other.signIn(user.accountId, user.accessToken, user.refreshToken);
    EXPECT_EQ(other.pref("theme_mode"), "dark");
  }
}

}  // namespace
