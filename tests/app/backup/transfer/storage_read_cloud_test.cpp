// Reads of the account's objects from s3rver behind the fake cloud's storage gate, which checks
// Signature V4: both signing forms, a fresh credential after one 403, and the statuses that end
// a read.

#include "tests/app/backup/storage_cloud_fixture.h"

#include "app/backup/transfer/storage_signing.h"
#include "app/sync/cloud_exceptions.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;
using backup::MediaReadCredential;

// The last hex digit of a signature turned into another one.
QString changedDigit(QString signature) {
  // Needs at least one character. A final 0 becomes 1 and any other digit becomes 0, so the result
  // is still hex and always differs.
  const QChar last = signature.back();
  signature.back() = last == u'0' ? u'1' : u'0';
  return signature;
}

class StorageReadTest : public StorageCloudFixture {
 protected:
  // The bytes of a read, "null" for none, or the failure's reason.
  QString readOutcome(const QString& key) {
    try {
      // No value means that the object doesn't exist, which is kept apart from a failure.
      const std::optional<QByteArray> bytes = await(reader->getStorageObject(key));
      return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("null");
    } catch (const backup::TransferNetworkException& e) {
      return e.reason();
    }
  }
  // Sends the given headers as they are, past the reader, so that a test can alter them after
  // signing.
  HttpResult getWithHeaders(const QUrl& url, const backup::MediaHeaders& headers) {
    QList<QPair<QByteArray, QByteArray>> list;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      list.append({it.key().toLatin1(), it.value().toUtf8()});
    }
    return http->send("GET", url, {}, list);
  }
};

TEST_F(StorageReadTest, BothFormsReadObjectsAndAChangedSignatureDigitIsRefused) {
  const MediaReadCredential credential = await(credentials->credential());
  const QString plain = credential.prefix + "o/" + contentIdOf("plain");
  // A blank, an accent and a tilde: the signed path and the sent path must be percent-encoded
  // alike, or the store would work out another signature.
  const QString odd = credential.prefix + QString::fromUtf8("t/a b\u00e9~_x.bin");
  putObject(plain, "plain bytes");
  putObject(odd, "odd bytes");

  for (const QString& key : {plain, odd}) {
    SCOPED_TRACE(key.toStdString());
    const QByteArray expected = key == plain ? "plain bytes" : "odd bytes";
    // The reader goes first with the untouched signature, which shows that the object can be read
    // before the altered requests are refused.
    EXPECT_EQ(readOutcome(key), QString::fromUtf8(expected));

    const QUrl url = backup::storageObjectUri(credential, key);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    backup::MediaHeaders headers =
        backup::signedGetHeaders(credential.accessKeyId, now, credential.region,
                                 credential.secretAccessKey, credential.sessionToken, url);
    // The signature stands at the end of this header, so its last character is a digit of the
    // signature.
    const QString authorization = headers.value("authorization");
    headers.insert("authorization", authorization.left(authorization.size() - 1) +
                                        changedDigit(authorization.right(1)));
    EXPECT_EQ(getWithHeaders(url, headers).status, 403);

    const QUrl presigned =
        backup::presignGetUrl(credential.accessKeyId, 600s, now, credential.region,
                              credential.secretAccessKey, credential.sessionToken, url);
    const HttpResult viaQuery = http->send("GET", presigned);
    EXPECT_EQ(viaQuery.status, 200);
    EXPECT_EQ(viaQuery.body, expected);
    // The signature is also the last query parameter. The query is taken and set back in encoded
    // form, so nothing but that one digit differs from the URL that just got 200.
    QString query = presigned.query(QUrl::FullyEncoded);
    query = query.left(query.size() - 1) + changedDigit(query.right(1));
    QUrl tampered = presigned;
    tampered.setQuery(query, QUrl::StrictMode);
    EXPECT_EQ(http->send("GET", tampered).status, 403);
  }
}

TEST_F(StorageReadTest, StatusesOfARead) {
  struct Case {
    const char* name;
    int status;  // of the injected storage answers; 0: none
    int count;
    bool stored;
    const char* outcome;
    int gets;
    int fetches;
  };
  // A 403 leads to one new credential and one more try: two GETs and two fetches, whether or not
  // the second try works. A 500 is not tried again, and a 404 ends the read with no value.
  const Case cases[] = {
      {"403 then 200", 403, 1, true, "the bytes", 2, 2},
      {"403 twice", 403, 2, true, "get_403", 2, 2},
      {"404", 0, 0, false, "null", 1, 1},
      {"500", 500, 1, true, "get_500", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name goes into the key, so the "404" case can't find an object stored by another case.
    const QString key = prefix() + "s/" + contentIdOf(c.name);
    if (c.stored) putObject(key, "the bytes");
    // Comes after `prefix` and `putObject`, which may fetch a credential themselves. Forgetting it
    // makes the read start with a fetch, and the zeroed count and empty log then hold this read
    // alone.
    credentials->forget();
    fetcher->fetches = 0;
    clearLog();
    if (c.status != 0) {
      fault("STORAGE GET", {{"status", c.status},
                            {"count", c.count},
                            {"s3_code", c.status == 403 ? "AccessDenied" : "InternalError"}});
    }
    EXPECT_EQ(readOutcome(key), QString::fromLatin1(c.outcome));
    EXPECT_EQ(requestsOf("STORAGE GET"), c.gets);
    EXPECT_EQ(fetcher->fetches, c.fetches);
    // Keeps an unused fault from reaching the next case.
    control->clearFaults(session.accountId);
  }
}

TEST_F(StorageReadTest, AnExpiredPresignedUrlIsRefused) {
  const MediaReadCredential credential = await(credentials->credential());
  const QString key = credential.prefix + "o/" + contentIdOf("expired");
  putObject(key, "bytes");
  const QUrl url = backup::storageObjectUri(credential, key);
  // Signed 120 seconds ago for 60 seconds, so it ran out a minute ago.
  const QUrl stale = backup::presignGetUrl(
      credential.accessKeyId, 60s, QDateTime::currentDateTimeUtc().addSecs(-120), credential.region,
      credential.secretAccessKey, credential.sessionToken, url);
  EXPECT_EQ(http->send("GET", stale).status, 403);
  // Differs from the stale URL only in the signing time, so the 403 above came from the expiry and
  // not from the key or the signature.
  const QUrl fresh = backup::presignGetUrl(
      credential.accessKeyId, 60s, QDateTime::currentDateTimeUtc(), credential.region,
      credential.secretAccessKey, credential.sessionToken, url);
  EXPECT_EQ(http->send("GET", fresh).status, 200);
}

}  // namespace
}  // namespace vellora::testing
