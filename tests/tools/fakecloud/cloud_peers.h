#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

namespace vellora::testing {

// Where scripts/test-servers.sh started the cloud peers. Tests read it through cloudPeers(),
// which fails the test with the script's name when the variables are not there.
struct CloudPeers {
  QString api;
  QString control;
  QString s3;
  QString caFile;
};

std::optional<CloudPeers> cloudPeersFromEnvironment();
// The message a test fails with when the peers were not started.
QString missingPeersMessage();

struct HttpResult {
  int status = 0;  // 0: no answer (TLS or socket failure)
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;

  QJsonObject json() const;
  QByteArray header(const QByteArray& name) const;
};

// A blocking HTTP client for the tests: trusts only the test CA (or the system's when told),
// never follows redirects.
class TestHttp {
 public:
  explicit TestHttp(const CloudPeers& peers, bool systemCasOnly = false);

  HttpResult send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});
  HttpResult json(const QByteArray& method, const QUrl& url, const QJsonObject& body,
                  const QString& bearer = {});
  HttpResult bearer(const QByteArray& method, const QUrl& url, const QString& token);
  // How long a request may go without progress before the client gives up.
  void setTimeoutMs(int ms) { timeoutMs_ = ms; }

 private:
  QNetworkAccessManager manager_;
  QSslConfiguration tls_;
  int timeoutMs_ = 20000;
};

// The fake's control interface, per test account.
class FakeCloudControl {
 public:
  FakeCloudControl(const CloudPeers& peers, TestHttp& http) : peers_(peers), http_(http) {}

  QJsonObject createAccount(const QJsonObject& options = {});
  QJsonObject account(const QString& id);
  void addFault(const QString& accountId, const QJsonObject& fault);
  void clearFaults(const QString& accountId);
  void post(const QString& accountId, const QString& what, const QJsonObject& body = {});
  QList<QJsonObject> log(const QString& accountId);
  void clearLog(const QString& accountId);
  // GET /control/accounts/{account}/sync/{app}: last_seq, floor, max_schema_version, records.
  QJsonObject syncState(const QString& accountId, const QString& app);

 private:
  const CloudPeers& peers_;
  TestHttp& http_;
};

}  // namespace vellora::testing
