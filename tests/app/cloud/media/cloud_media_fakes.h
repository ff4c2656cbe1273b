#pragma once

// Stand-ins for what the cloud media cache reads from its neighbours: catalog records from a
// map, and the read credential from the fake cloud's answer.

#include "app/backup/transfer/media_read_credential.h"
#include "app/cloud/media/cloud_media_sources.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

#include <functional>
#include <map>

namespace vellora::cloud::testing {

class FakeRecords final : public CloudMediaRecords {
 public:
  QCoro::Task<std::optional<database::CatalogMedia>> mediaRecord(QString contentId) override {
    const auto found = records.find(contentId);
    if (found == records.end()) co_return std::nullopt;
    co_return found->second;
  }
  std::map<QString, database::CatalogMedia> records;
};

// The read credential the fake cloud hands out, taken from its answer as the media client would
// read it; each fetch asks again and is counted.
class FakeCredentialFetcher final : public backup::ReadCredentialFetcher {
 public:
  explicit FakeCredentialFetcher(std::function<QJsonObject()> fetch) : fetch_(std::move(fetch)) {}

  QCoro::Task<backup::MediaReadCredential> fetchReadCredential() override {
    ++fetches;
    const QJsonObject answer = fetch_();
    backup::MediaReadCredential credential;
    credential.accessKeyId = answer.value("access_key_id").toString();
    credential.secretAccessKey = answer.value("secret_access_key").toString();
    credential.sessionToken = answer.value("session_token").toString();
    credential.expiresAt =
        QDateTime::fromMSecsSinceEpoch(answer.value("expires_at").toInteger(), Qt::UTC);
    credential.bucket = answer.value("bucket").toString();
    credential.endpoint = QUrl(answer.value("endpoint").toString());
    credential.region = answer.value("region").toString();
    credential.prefix = answer.value("prefix").toString();
    co_return credential;
  }

  int fetches = 0;

 private:
  std::function<QJsonObject()> fetch_;
};

}  // namespace vellora::cloud::testing
