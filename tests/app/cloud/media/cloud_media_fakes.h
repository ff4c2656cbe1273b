#pragma once

// Stand-ins for what the cloud media cache reads from its neighbours: catalog records from a
// map, and storage reads signed with the read credential the fake cloud hands out (the app's
// read signing is not wired in yet).

#include "app/cloud/media/cloud_media_sources.h"
#include "app/cloud/media/storage_object_reader.h"
#include "tools/fakecloud/storage_signer.h"

#include <QDateTime>
#include <QJsonObject>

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

// Signs with a read credential of the fake cloud, fetched when it has none (first use, and
// after a 403 made the reader forget it).
class FakeCredentialSigner final : public StorageGetSigner {
 public:
  explicit FakeCredentialSigner(std::function<QJsonObject()> fetch) : fetch_(std::move(fetch)) {}

  QCoro::Task<SignedStorageGet> signedGet(backup::MediaObjectKind kind,
                                          QString contentId) override {
    ++signs;
    if (credential_.isEmpty()) {
      credential_ = fetch_();
      ++fetches;
    }
    fakecloud::StorageConfig storage;
    storage.endpoint = QUrl(credential_.value("endpoint").toString());
    storage.bucket = credential_.value("bucket").toString();
    storage.accessKey = credential_.value("access_key_id").toString();
    storage.secretKey = credential_.value("secret_access_key").toString();
    storage.region = credential_.value("region").toString();
    const QString key =
        credential_.value("prefix").toString() + backup::objectCode(kind) + u'/' + contentId;
    QUrl url = storage.endpoint;
    url.setPath(u'/' + storage.bucket + u'/' + key);
    const fakecloud::HeaderList headers = fakecloud::signedHeaders(
        storage, "GET", url,
        {{"x-amz-security-token", credential_.value("session_token").toString().toUtf8()}}, {},
        QDateTime::currentMSecsSinceEpoch());
    co_return SignedStorageGet{url, headers};
  }
  void forgetCredential() override { credential_ = {}; }

  int fetches = 0;
  int signs = 0;

 private:
  std::function<QJsonObject()> fetch_;
  QJsonObject credential_;
};

}  // namespace vellora::cloud::testing
