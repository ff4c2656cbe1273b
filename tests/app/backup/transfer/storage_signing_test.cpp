// Signature V4 reads against vectors an independent signer computed once
// (tools/sigv4/read_signing_vectors.py, botocore), and the published key-derivation example.

#include "app/backup/transfer/storage_signing.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <QUrlQuery>

namespace vellora::backup {
namespace {

// These four values and the signing time went into the expected texts below; changing one makes
// the vectors wrong.
const QString kAccess = QStringLiteral("AKIDEXAMPLE");
const QString kSecret = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
// Contains "+", "/" and "=", which stay as they are in the header form and are percent-encoded in
// the query form.
const QString kToken = QStringLiteral("IQoJb3JpZ2luX2VjE+session/token==");
const QString kRegion = QStringLiteral("us-east-1");

// 10:15:02 at an offset of 3600 seconds is 09:15:02 in UTC. Using the local time by mistake would
// change both the timestamp and the signature.
QDateTime signingTime() {
  // 20250307T091502Z, given in another zone: the signature takes it to UTC.
  return QDateTime(QDate(2025, 3, 7), QTime(10, 15, 2), QTimeZone(3600));
}

// Holds each stage of the two forms. The hash of the canonical request is the last line of the
// string to sign, and that string is what gets signed, so the first stage that differs shows where
// an error began.
struct VectorCase {
  const char* name;
  QUrl url;
  const char* headerCanonical;
  const char* headerStringToSign;
  const char* headerSignature;
  const char* queryCanonical;
  const char* queryStringToSign;
  const char* querySignature;
};

// The two URLs differ in how the host and the path are written. Port 443 is the default for https
// and is dropped from `host`, while 9000 is kept. In the second path the blank becomes %20 and the
// accented letter %C3%A9, but "~" and "_" stay.
std::vector<VectorCase> vectorCases() {
  return {
      {"https on 443",
       QUrl(QStringLiteral("https://storage.example.com:443/vellora-media/acc1/vellora/o/abc123")),
       "GET\n/vellora-media/acc1/vellora/o/abc123\n\nhost:storage.example.com\n"
       "x-amz-content-sha256:UNSIGNED-PAYLOAD\nx-amz-date:20250307T091502Z\n"
       "x-amz-security-token:IQoJb3JpZ2luX2VjE+session/token==\n\n"
       "host;x-amz-content-sha256;x-amz-date;x-amz-security-token\nUNSIGNED-PAYLOAD",
       "AWS4-HMAC-SHA256\n20250307T091502Z\n20250307/us-east-1/s3/aws4_request\n"
       "d74ffc92c5d8e8b5810e03791a9aa025cb91cd59f31148dfbee76911092b17df",
       "d66dd34b28aa3c044cfa6717edf8ced145a645603414d614699f47cd09f4925f",
       "GET\n/vellora-media/acc1/vellora/o/abc123\nX-Amz-Algorithm=AWS4-HMAC-SHA256&"
       "X-Amz-Credential=AKIDEXAMPLE%2F20250307%2Fus-east-1%2Fs3%2Faws4_request&"
       "X-Amz-Date=20250307T091502Z&X-Amz-Expires=1230&"
       "X-Amz-Security-Token=IQoJb3JpZ2luX2VjE%2Bsession%2Ftoken%3D%3D&X-Amz-SignedHeaders=host\n"
       "host:storage.example.com\n\nhost\nUNSIGNED-PAYLOAD",
       "AWS4-HMAC-SHA256\n20250307T091502Z\n20250307/us-east-1/s3/aws4_request\n"
       "b812eb3d5c12fa353fe301e5c3ae48bbd07acaa4527ab34abe1bcb3660448d4b",
       "f90d35ef03dda5f73bb2a40d59577d4eb34c178d888a6814e759f7f6b1e28ca5"},
      {"http on 9000, a key with a blank, an accent, a tilde and an underscore",
       QUrl(QStringLiteral("http://127.0.0.1:9000/vellora-media/acc1/vellora/t/a b\u00e9~_x.bin")),
       "GET\n/vellora-media/acc1/vellora/t/a%20b%C3%A9~_x.bin\n\nhost:127.0.0.1:9000\n"
       "x-amz-content-sha256:UNSIGNED-PAYLOAD\nx-amz-date:20250307T091502Z\n"
       "x-amz-security-token:IQoJb3JpZ2luX2VjE+session/token==\n\n"
       "host;x-amz-content-sha256;x-amz-date;x-amz-security-token\nUNSIGNED-PAYLOAD",
       "AWS4-HMAC-SHA256\n20250307T091502Z\n20250307/us-east-1/s3/aws4_request\n"
       "6993c1a6f8c650f1c63d17e91dcbf081c568cf293e5bcb6cf702966404260044",
       "4c442f565091450aa1c8ab2b1c7580b211675748ba48a65383b5c6fb09ca7cf1",
       "GET\n/vellora-media/acc1/vellora/t/a%20b%C3%A9~_x.bin\nX-Amz-Algorithm=AWS4-HMAC-SHA256&"
       "X-Amz-Credential=AKIDEXAMPLE%2F20250307%2Fus-east-1%2Fs3%2Faws4_request&"
       "X-Amz-Date=20250307T091502Z&X-Amz-Expires=1230&"
       "X-Amz-Security-Token=IQoJb3JpZ2luX2VjE%2Bsession%2Ftoken%3D%3D&X-Amz-SignedHeaders=host\n"
       "host:127.0.0.1:9000\n\nhost\nUNSIGNED-PAYLOAD",
       "AWS4-HMAC-SHA256\n20250307T091502Z\n20250307/us-east-1/s3/aws4_request\n"
       "c8398ba842c1d0f16624a813c8b00013c238d50b3909b0b92e84e81f0d8b98bc",
       "fcc58d29b0a6b27f484acc7d2b4b2193903fd666394dfa811d23cf3a9e068a53"},
  };
}

TEST(StorageSigningTest, BothFormsMatchTheIndependentSigner) {
  for (const VectorCase& c : vectorCases()) {
    SCOPED_TRACE(c.name);
    // The trace gives the stages in between, which the public functions called further down don't
    // return.
    const sigv4::SigningTrace header =
        sigv4::headerSigning(signingTime(), kRegion, kSecret, kToken, c.url);
    EXPECT_EQ(header.canonicalRequest, QByteArray(c.headerCanonical));
    EXPECT_EQ(header.stringToSign, QByteArray(c.headerStringToSign));
    EXPECT_EQ(header.signature, QByteArray(c.headerSignature));

    const MediaHeaders headers =
        signedGetHeaders(kAccess, signingTime(), kRegion, kSecret, kToken, c.url);
    // The names come back sorted, in the same order as the list of signed headers, where
    // "authorization" itself can't appear.
    EXPECT_EQ(headers.keys(), (QStringList{"authorization", "host", "x-amz-content-sha256",
                                           "x-amz-date", "x-amz-security-token"}));
    EXPECT_EQ(headers.value("authorization"),
              QStringLiteral("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20250307/us-east-1/s3/"
                             "aws4_request, SignedHeaders=host;x-amz-content-sha256;x-amz-date;"
                             "x-amz-security-token, Signature=") +
                  QString::fromLatin1(c.headerSignature));
    EXPECT_EQ(headers.value("x-amz-date"), "20250307T091502Z");
    // The token is sent unencoded, just as it was signed.
    EXPECT_EQ(headers.value("x-amz-security-token"), kToken);

    QUrl presigned;
    // The lifetime is given in whole seconds and is part of the signed query. The finished URL
    // comes back through the last argument.
    const sigv4::SigningTrace query = sigv4::querySigning(kAccess, 1230, signingTime(), kRegion,
                                                          kSecret, kToken, c.url, &presigned);
    EXPECT_EQ(query.canonicalRequest, QByteArray(c.queryCanonical));
    EXPECT_EQ(query.stringToSign, QByteArray(c.queryStringToSign));
    EXPECT_EQ(query.signature, QByteArray(c.querySignature));
    // The canonical query as the URL's query, the signature last.
    const QByteArray canonicalQuery = QByteArray(c.queryCanonical).split('\n').at(2);
    // The query is the third line of the canonical request, after method and path. The signature
    // is computed from that line, so it can only be added afterwards.
    EXPECT_EQ(presigned.query(QUrl::FullyEncoded).toLatin1(),
              canonicalQuery + "&X-Amz-Signature=" + c.querySignature);
    // Signing leaves the path as it was; a path encoded anew could differ from the signed one.
    EXPECT_EQ(presigned.path(QUrl::FullyEncoded), c.url.path(QUrl::FullyEncoded));
    // 1,230,999 ms are cut down to 1230 seconds, not rounded to 1231, so the result equals the URL
    // built above.
    EXPECT_EQ(presignGetUrl(kAccess, std::chrono::milliseconds(1'230'999), signingTime(), kRegion,
                            kSecret, kToken, c.url),
              presigned);
  }
}

TEST(StorageSigningTest, SigningKeyFollowsThePublishedDerivationExample) {
  // The key-derivation example of the Signature Version 4 documentation (service "iam").
  EXPECT_EQ(sigv4::signingKey(kSecret, "20120215", "us-east-1", "iam").toHex(),
            "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST(StorageSigningTest, CanonicalPiecesFollowTheByteRule) {
  struct Case {
    const char* url;
    const char* path;
    const char* query;
    const char* host;
  };
  // An empty path becomes "/". In a path "+" is a plain character and is written %2B, while %7e is
  // turned back into "~". Parameters are sorted by name and then by value, so a=1 comes before
  // a=x%20y, and a bare "list" gets an equals sign. A port is dropped only if it is the default of
  // its own scheme: 80 for http, but not 443.
  const Case cases[] = {
      {"https://s.test", "/", "", "s.test"},
      {"https://s.test:8443/b/k%2Bx+y", "/b/k%2Bx%2By", "", "s.test:8443"},
      {"http://s.test:80/b/%7e?b=2&a=x%20y&a=1", "/b/~", "a=1&a=x%20y&b=2", "s.test"},
      {"http://s.test:443/b/k?list", "/b/k", "list=", "s.test:443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Reads the text as already encoded, so %2B and a literal "+" reach the functions as they were
    // written.
    const QUrl url = QUrl::fromEncoded(c.url);
    EXPECT_EQ(sigv4::canonicalPath(url), QByteArray(c.path));
    EXPECT_EQ(sigv4::canonicalQuery(url), QByteArray(c.query));
    EXPECT_EQ(sigv4::hostValue(url), QByteArray(c.host));
  }
}

TEST(StorageSigningTest, KeysAndUrlsLieUnderThePrefixInPathStyle) {
  MediaReadCredential credential;
  credential.bucket = "media";
  credential.prefix = "acc1/vellora/";
  // The path and query of the endpoint are dropped from object URLs, while its port is kept.
  credential.endpoint = QUrl("https://storage.test:9443/ignored?x=1");
  const QString id(64, u'a');
  const QString key = storageObjectKey(credential, MediaObjectKind::thumbnail, id);
  EXPECT_EQ(key, "acc1/vellora/t/" + id);
  // The bucket is the first part of the path and not part of the host name, so the host stays the
  // same for each bucket.
  EXPECT_EQ(storageObjectUri(credential, key).toString(),
            "https://storage.test:9443/media/acc1/vellora/t/" + id);
}

TEST(StorageSigningTest, TheCredentialsTextFormShowsTheExpiryOnly) {
  // The values are given by position, and several neighbours are strings. Reordering the fields of
  // the type could swap them without an error from the compiler.
  MediaReadCredential credential{"AKID",   "SECRET",
                                 "TOKEN",  QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()),
                                 "bucket", QUrl("https://s.test"),
                                 "r1",     "acc1/vellora/"};
  // The key id, secret, token, bucket and endpoint don't appear, and the prefix is replaced by a
  // fixed word, so the text can go into a log without giving them away. The expiry is written in
  // UTC with milliseconds.
  EXPECT_EQ(credential.toString(),
            "MediaReadCredential(prefix: <prefix>, expiresAt: 1970-01-01T00:00:00.000Z)");
}

}  // namespace
}  // namespace vellora::backup
