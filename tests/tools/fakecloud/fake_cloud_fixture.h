#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

#include "tests/tools/fakecloud/cloud_peers.h"

namespace vellora::testing {

// A test against the running fake cloud: its own account(s), the control interface, and a
// client that trusts the test CA. Fails naming scripts/test-servers.sh when nothing runs.
class FakeCloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<CloudPeers> found = cloudPeersFromEnvironment();
    if (!found) GTEST_FAIL() << missingPeersMessage().toStdString();
    peers = *found;
    http.emplace(peers);
    control.emplace(peers, *http);
  }

  QUrl api(const QString& path) const { return QUrl(peers.api + path); }

  struct SignedIn {
    QString accountId;
    QString accessToken;
    QString refreshToken;
    QString deviceId;
    QJsonObject answer;
  };

  static QJsonObject deviceJson(const QString& deviceId) {
    return {{"id", deviceId},
            {"app_id", "vellora"},
            {"platform", "macos"},
            {"name", "Test Mac"},
            {"app_version", "0.1.1"}};
  }

  // Signs a device in to an account through the sign-in route with the account's id token.
  SignedIn signIn(const QJsonObject& account,
                  const QString& deviceId = QStringLiteral("0123456789abcdef0123456789abcdef")) {
    const HttpResult result =
        http->json("POST", api("/v1/auth/google"),
                   {{"id_token", account.value("id_token")}, {"device", deviceJson(deviceId)}});
    EXPECT_EQ(result.status, 200) << result.body.toStdString();
    const QJsonObject answer = result.json();
    return {account.value("id").toString(), answer.value("access_token").toString(),
            answer.value("refresh_token").toString(), deviceId, answer};
  }

  CloudPeers peers;
  std::optional<TestHttp> http;
  std::optional<FakeCloudControl> control;
};

}  // namespace vellora::testing
