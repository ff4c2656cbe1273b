/*
 * Builds the whole read path of one account for each test, from the HTTP client up to the storage
 * reader. A read asks `reader`, which takes its credential from `credentials`; a missing one is
 * fetched through the counting fetcher and the media API, and the bytes then come over
 * `transfers`. Tests store objects and set faults past this path, through the plain `http` client
 * and `control`. They then compare the fetch count with the requests in the account's log.
 */
#pragma once

// One signed-in account of the fake cloud with the media client, the object transport (trusting
// the test CA), the kept read credential and the storage reader, all real. Fetches of the read
// credential are counted.

#include "app/backup/api/media_api.h"
#include "app/backup/transfer/media_read_credential.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/backup/transfer/storage_object_reader.h"
#include "tests/app/backup/media_session_fixture.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/media_fixture.h"
#include "tools/fakecloud/storage_signer.h"

#include <QDateTime>
#include <QSslCertificate>

#include <optional>

namespace vellora::testing {

class CountingCredentialFetcher : public backup::ReadCredentialFetcher {
 public:
  explicit CountingCredentialFetcher(backup::MediaApi& api) : api_(api) {}
  QCoro::Task<backup::MediaReadCredential> fetchReadCredential() override {
    // Counted before the request goes out, so a fetch that fails counts too.
    ++fetches;
    // The local keeps the task alive in the coroutine's frame until the await is over.
    auto fetching = api_.fetchReadCredential();
    co_return co_await fetching;
  }
  // Public so that a test can set it back to zero between cases.
  int fetches = 0;

 private:
  backup::MediaApi& api_;
};

class StorageCloudFixture : public MediaRoutesFixture {
 protected:
  void SetUp() override {
    MediaRoutesFixture::SetUp();
    // A fatal failure in the base only leaves the base's `SetUp`. Without this check the lines
    // below would run with no session or addresses.
    if (HasFatalFailure()) return;
    access.account = session.accountId;
    access.token = session.accessToken;
    access.device = session.deviceId;
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(peers.caFile);
    // The order matters: each object is handed ones built before it, and dereferencing an empty
    // optional is undefined.
    client.emplace(peers.api, ca);
    api.emplace(*client, access, hlc, wall, encoder);
    fetcher.emplace(*api);
    credentials.emplace(*fetcher, core::RealClock::instance());
    transfers.emplace(counter, ca);
    reader.emplace(*credentials, *transfers, core::RealClock::instance());
  }

  // Writes an object straight into the store under the account's master keys.
  void putObject(const QString& key, const QByteArray& bytes) {
    fakecloud::StorageConfig storage;
    storage.endpoint = QUrl(peers.s3);
    storage.bucket = bucket();
    storage.accessKey = "S3RVER";
    storage.secretKey = "S3RVER";
    const HttpResult put = http->send(
        "PUT", fakecloud::presignUrl(storage, "PUT", key, QDateTime::currentMSecsSinceEpoch(), 600),
        bytes, {{"content-type", "application/octet-stream"}});
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_EQ(put.status, 200) << put.body.toStdString();
  }
  // This may itself fetch a credential and raise `fetches`, and so may `putObject`. Tests that
  // count must reset after calling them.
  QString bucket() { return await(credentials->credential()).bucket; }
  QString prefix() { return await(credentials->credential()).prefix; }

  void fault(const QString& route, QJsonObject fault) {
    fault.insert("route", route);
    control->addFault(session.accountId, fault);
  }
  void clearLog() {
    http->send("DELETE", QUrl(peers.control + "/control/accounts/" + session.accountId + "/log"));
  }
  // The requests of the account's log on this route.
  int requestsOf(const QString& route) {
    int count = 0;
    for (const QJsonObject& entry : control->log(session.accountId)) {
      if (entry.value("route").toString() == route) ++count;
    }
    return count;
  }

  FixtureMediaAccess access;
  // Must stay above `hlc`, which is initialised from it.
  core::ManualClock wall;
  sync::HybridLogicalClock hlc{wall};
  FixtureDeltaEncoder encoder;
  backup::UploadByteCounter counter;
  // Members are destroyed from the bottom up, so the reader goes before the objects it was given.
  std::optional<cloud::SyncHttpClient> client;
  std::optional<backup::MediaApi> api;
  std::optional<CountingCredentialFetcher> fetcher;
  std::optional<backup::ReadCredentialProvider> credentials;
  std::optional<backup::ObjectTransferClient> transfers;
  std::optional<backup::StorageObjectReader> reader;
};

}  // namespace vellora::testing
