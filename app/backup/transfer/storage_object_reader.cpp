/*
 * Every pass of the loop obtains a credential, builds the object's URL from it, signs the headers
 * and sends the GET, and only a 403 on the first pass leads to a second. The URL is rebuilt along
 * with the signature because endpoint and bucket come from the credential too.
 */
#include "app/backup/transfer/storage_object_reader.h"

#include "app/backup/transfer/storage_signing.h"
#include "app/core/ui_thread.h"

namespace vellora::backup {

QCoro::Task<std::optional<QByteArray>> StorageObjectReader::getStorageObject(QString objectKey) {
  core::assertUiThread("StorageObjectReader::getStorageObject");
  for (int attempt = 1;; ++attempt) {
    auto fetching = credentials_.credential();
    const MediaReadCredential credential = co_await fetching;
    const QUrl url = storageObjectUri(credential, objectKey);
    const MediaHeaders headers =
        signedGetHeaders(credential.accessKeyId, clock_.now(), credential.region,
                         credential.secretAccessKey, credential.sessionToken, url);
    auto getting = transfers_.get(url, headers);
    GetResult answer = co_await getting;
    if (answer.status >= 200 && answer.status <= 299) co_return std::move(answer.body);
    if (answer.status == 404) co_return std::nullopt;
    if (answer.status == 403 && attempt == 1) {
      // A rejected signature or an expired credential: once more with a fresh one.
      credentials_.forget();
      // On the second pass `attempt` is 2, so another 403 falls through and ends as "get_403".
      continue;
    }
    throw TransferNetworkException(QStringLiteral("get_") + QString::number(answer.status));
  }
}

}  // namespace vellora::backup
