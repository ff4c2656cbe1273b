/*
 * Gives tests a blocking HTTP client for the fake cloud and calls to its control interface, both
 * addressed from environment variables. Requests end up in TestHttp::send(), which waits in a
 * local event loop; json() and bearer() only prepare headers and body for it. Control calls with a
 * return value parse the answer as JSON, while the others drop the result, so a refused control
 * request shows only in what the test sees afterwards.
 */
#include "tests/tools/fakecloud/cloud_peers.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslCertificate>

namespace vellora::testing {

std::optional<CloudPeers> cloudPeersFromEnvironment() {
  CloudPeers peers{
      qEnvironmentVariable("VELLORA_TEST_API"), qEnvironmentVariable("VELLORA_TEST_CONTROL"),
      qEnvironmentVariable("VELLORA_TEST_S3"), qEnvironmentVariable("VELLORA_TEST_CA_FILE")};
  // One empty value is enough for nullopt, so callers never get a half-filled set. An unset
  // variable and one set to nothing both read as an empty string here.
  if (peers.api.isEmpty() || peers.control.isEmpty() || peers.s3.isEmpty() ||
      peers.caFile.isEmpty()) {
    return std::nullopt;
  }
  return peers;
}

QString missingPeersMessage() {
  return QStringLiteral(
      "VELLORA_TEST_API, VELLORA_TEST_CONTROL, VELLORA_TEST_S3 and VELLORA_TEST_CA_FILE are not "
      "set: start the cloud peers with `source scripts/test-servers.sh` (scripts/run-tests.sh "
      "does it), then run ctest");
}

QJsonObject HttpResult::json() const {
  // A body that is not JSON, or whose top level is an array such as [1,2], gives an empty object
  // instead of an error.
  return QJsonDocument::fromJson(body).object();
}

QByteArray HttpResult::header(const QByteArray& name) const {
  // The first match wins when a header is repeated, and a missing header looks the same as an
  // empty one.
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

TestHttp::TestHttp(const CloudPeers& peers, bool systemCasOnly)
    : tls_(QSslConfiguration::defaultConfiguration()) {
  // This replaces the default list rather than adding to it, so system authorities are not
  // accepted unless systemCasOnly keeps them.
  if (!systemCasOnly) tls_.setCaCertificates(QSslCertificate::fromPath(peers.caFile));
  manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpResult TestHttp::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                          const QList<QPair<QByteArray, QByteArray>>& headers) {
  QNetworkRequest request(url);
  request.setSslConfiguration(tls_);
  // When the timeout aborts a stalled request, finished is still emitted; without it the loop
  // below could wait forever.
  request.setTransferTimeout(timeoutMs_);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  QNetworkReply* reply = manager_.sendCustomRequest(request, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  HttpResult result;
  // With no HTTP answer the attribute is invalid and converts to 0. Status and error are
  // independent: an answer cut off after its headers has both 200 and an error.
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.error = reply->error();
  result.body = reply->readAll();
  result.headers = reply->rawHeaderPairs();
  reply->deleteLater();
  return result;
}

HttpResult TestHttp::json(const QByteArray& method, const QUrl& url, const QJsonObject& body,
                          const QString& bearer) {
  QList<QPair<QByteArray, QByteArray>> headers{{"content-type", "application/json"}};
  if (!bearer.isEmpty()) headers.append({"authorization", "Bearer " + bearer.toLatin1()});
  return send(method, url, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

HttpResult TestHttp::bearer(const QByteArray& method, const QUrl& url, const QString& token) {
  return send(method, url, {}, {{"authorization", "Bearer " + token.toLatin1()}});
}

QJsonObject FakeCloudControl::createAccount(const QJsonObject& options) {
  return http_.json("POST", QUrl(peers_.control + "/control/accounts"), options).json();
}

QJsonObject FakeCloudControl::account(const QString& id) {
  return http_.send("GET", QUrl(peers_.control + "/control/accounts/" + id)).json();
}

void FakeCloudControl::addFault(const QString& accountId, const QJsonObject& fault) {
  http_.json("POST", QUrl(peers_.control + "/control/accounts/" + accountId + "/faults"), fault);
}

void FakeCloudControl::clearFaults(const QString& accountId) {
  http_.send("DELETE", QUrl(peers_.control + "/control/accounts/" + accountId + "/faults"));
}

void FakeCloudControl::post(const QString& accountId, const QString& what,
                            const QJsonObject& body) {
  // The last path segment is `what`: "expire" posts to /control/accounts/{id}/expire. The default
  // body is sent as {}.
  http_.json("POST", QUrl(peers_.control + "/control/accounts/" + accountId + "/" + what), body);
}

QList<QJsonObject> FakeCloudControl::log(const QString& accountId) {
  const QJsonArray entries =
      http_.send("GET", QUrl(peers_.control + "/control/accounts/" + accountId + "/log"))
          .json()
          .value("requests")
          .toArray();
  QList<QJsonObject> out;
  for (const QJsonValue& entry : entries) out.append(entry.toObject());
  return out;
}

void FakeCloudControl::clearLog(const QString& accountId) {
  http_.send("DELETE", QUrl(peers_.control + "/control/accounts/" + accountId + "/log"));
}

QJsonObject FakeCloudControl::syncState(const QString& accountId, const QString& app) {
  return http_.send("GET", QUrl(peers_.control + "/control/accounts/" + accountId + "/sync/" + app))
      .json();
}

}  // namespace vellora::testing
