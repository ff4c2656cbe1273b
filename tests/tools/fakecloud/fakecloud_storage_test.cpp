/*
 * Sends signed requests to the fake object store and checks what it stores, refuses and logs. Each
 * test creates an account through the control client, puts that account's id at the front of the
 * object key, signs with the shared storage settings and sends the request over HTTP. Signatures
 * travel either in the URL query or in request headers, and both forms are covered. One clock
 * reading per test serves as signing time, so an expired URL is made by shifting that number
 * instead of waiting.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QUrlQuery>

#include "tests/tools/fakecloud/fake_cloud_fixture.h"
#include "tools/fakecloud/storage_signer.h"

namespace vellora::testing {
namespace {

class StorageTest : public FakeCloudTest {
 protected:
  // Builds a fresh value on each call, so a test can change one field, such as the secret, and
  // leave the other signatures in the same test intact.
  fakecloud::StorageConfig storage() const {
    fakecloud::StorageConfig config;
    config.endpoint = QUrl(peers.s3);
    config.bucket = "vellora-test";
    config.accessKey = "S3RVER";
    config.secretKey = "S3RVER";
    return config;
  }
  // Object keys begin with the account id: that is how storage faults find their account.
  QString keyOf(const QString& accountId, const QString& name) const {
    return accountId + "/" + name;
  }
  // Read once when the fixture is built: the URLs of one test share their signing instant, and
  // offsets from it are exact.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
};

TEST_F(StorageTest, PresignedPutAndGetRoundTripThroughTheObjectStore) {
  // The space and the slash in the name make the test depend on the signer and the store encoding
  // the path alike. A difference would show up as a refused signature.
  const QString key = keyOf(control->createAccount().value("id").toString(), "o/a b.bin");
  // The length is given because the literal holds a zero byte, where the plain constructor would
  // stop. 11 characters and 3 control bytes make 14, repeated to 14,000 bytes.
  const QByteArray bytes = QByteArray("round trip \x00\x01\x02", 14).repeated(1000);
  const HttpResult put = http->send("PUT", fakecloud::presignUrl(storage(), "PUT", key, now, 600),
                                    bytes, {{"content-type", "application/octet-stream"}});
  ASSERT_EQ(put.status, 200) << put.body.toStdString();
  EXPECT_FALSE(put.header("etag").isEmpty());
  const HttpResult get = http->send("GET", fakecloud::presignUrl(storage(), "GET", key, now, 600));
  ASSERT_EQ(get.status, 200) << get.body.toStdString();
  EXPECT_EQ(get.body, bytes);
}

TEST_F(StorageTest, RequestsWhoseSignatureDoesNotHoldAreRefused) {
  const QString key = keyOf(control->createAccount().value("id").toString(), "o/x");
  QUrl tampered = fakecloud::presignUrl(storage(), "GET", key, now, 600);
  QUrlQuery query(tampered);
  const QString signature = query.queryItemValue("X-Amz-Signature");
  query.removeQueryItem("X-Amz-Signature");
  // Swaps the first character for one that is sure to differ: "3f..." becomes "0f...", and "0f..."
  // becomes "1f...". The old item is removed first, because adding alone would leave two
  // signatures in the query.
  query.addQueryItem("X-Amz-Signature",
                     QString(signature).replace(0, 1, signature.startsWith('0') ? "1" : "0"));
  tampered.setQuery(query);
  fakecloud::StorageConfig stranger = storage();
  stranger.accessKey = "NOBODY";
  fakecloud::StorageConfig wrongSecret = storage();
  wrongSecret.secretKey = "guess";
  // Keeps the path and drops the whole query, so no trace of a signature is left.
  QUrl unsignedUrl = tampered;
  unsignedUrl.setQuery(QString());
  struct Case {
    const char* name;
    QByteArray method;
    QUrl url;
    int status;
    QByteArray code;
  };
  // Nothing is stored under this key, so the refusals do not rest on an object being there. The
  // expired URL was signed 7,200 seconds ago for 600 seconds, so it ran out 6,600 seconds ago
  // although its signature is correct.
  const Case cases[] = {
      {"tampered", "GET", tampered, 403, "SignatureDoesNotMatch"},
      {"wrong secret", "GET", fakecloud::presignUrl(wrongSecret, "GET", key, now, 600), 403,
       "SignatureDoesNotMatch"},
      {"signed for GET, sent as PUT", "PUT", fakecloud::presignUrl(storage(), "GET", key, now, 600),
       403, "SignatureDoesNotMatch"},
      {"expired", "GET", fakecloud::presignUrl(storage(), "GET", key, now - 7'200'000, 600), 403,
       "AccessDenied"},
      {"unknown key", "GET", fakecloud::presignUrl(stranger, "GET", key, now, 600), 403,
       "InvalidAccessKeyId"},
      {"unsigned", "GET", unsignedUrl, 403, "AccessDenied"},
  };
  for (const Case& c : cases) {
    const HttpResult result = http->send(c.method, c.url, c.method == "PUT" ? "x" : "");
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_TRUE(result.body.contains("<Code>" + c.code + "</Code>")) << c.name;
  }
}

TEST_F(StorageTest, HeaderSignaturesCoverThePayloadHash) {
  const QString key = keyOf(control->createAccount().value("id").toString(), "o/h");
  QUrl url(peers.s3 + "/vellora-test/" + key);
  const QByteArray body = "header signed";
  // The hash goes into the signed headers, which ties them to this one body.
  const QByteArray sha = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
  const fakecloud::HeaderList headers = fakecloud::signedHeaders(
      storage(), "PUT", url, {{"content-type", "application/octet-stream"}}, sha, now);
  EXPECT_EQ(http->send("PUT", url, body, headers).status, 200);
  // The headers are reused unchanged, so the signature still holds and only the body disagrees
  // with its declared hash. That is why 400 is expected here and not the 403 of a bad signature.
  const HttpResult mismatch = http->send("PUT", url, "other bytes", headers);
  EXPECT_EQ(mismatch.status, 400);
  EXPECT_TRUE(mismatch.body.contains("XAmzContentSHA256Mismatch"));
}

TEST_F(StorageTest, StorageFaultsStayWithTheKeysOfTheirAccount) {
  const QString a = control->createAccount().value("id").toString();
  const QString b = control->createAccount().value("id").toString();
  // The fault is registered for the first account only; the same PUT under the second account's
  // key must still succeed.
  control->addFault(a, {{"route", "STORAGE PUT"}, {"status", 400}, {"s3_code", "BadDigest"}});
  const HttpResult faulted =
      http->send("PUT", fakecloud::presignUrl(storage(), "PUT", keyOf(a, "o/1"), now, 600), "x");
  EXPECT_EQ(faulted.status, 400);
  EXPECT_TRUE(faulted.body.contains("<Code>BadDigest</Code>"));
  EXPECT_EQ(faulted.header("content-type"), "application/xml");
  EXPECT_EQ(
      http->send("PUT", fakecloud::presignUrl(storage(), "PUT", keyOf(b, "o/1"), now, 600), "x")
          .status,
      200);
  const QList<QJsonObject> log = control->log(a);
  // One entry shows that the faulted request is logged and that the other account's PUT is not.
  // The log keeps the body's size in place of its bytes and masks the signature.
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].value("route").toString(), "STORAGE PUT");
  EXPECT_EQ(log[0].value("body").toString(), "<1 bytes>");
  EXPECT_TRUE(log[0].value("query").toString().contains("X-Amz-Signature=***"));
}

}  // namespace
}  // namespace vellora::testing
