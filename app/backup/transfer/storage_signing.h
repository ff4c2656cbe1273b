#pragma once

// Reads from object storage under a temporary read credential: object keys and path-style
// URLs under the credential's prefix, and AWS Signature Version 4 for the service "s3" in its
// two GET forms, headers (reads the app performs) and query (a URL handed to the video
// player). The payload is never hashed ("UNSIGNED-PAYLOAD"). Pure functions, any thread; the
// results hold the secret's signature and the session token, so none of them is logged.

#include "app/backup/api/media_targets.h"
#include "app/backup/transfer/media_read_credential.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>

namespace vellora::backup {

// prefix + object code + "/" + content id.
QString storageObjectKey(const MediaReadCredential& credential, MediaObjectKind kind,
                         const QString& contentId);
// The endpoint with the path "/" + bucket + "/" + key; scheme, host and port kept.
QUrl storageObjectUri(const MediaReadCredential& credential, const QString& objectKey);

// The five headers of a signed GET of `url`: host, x-amz-content-sha256, x-amz-date,
// x-amz-security-token and authorization.
MediaHeaders signedGetHeaders(const QString& accessKeyId, const QDateTime& now,
                              const QString& region, const QString& secretAccessKey,
                              const QString& sessionToken, const QUrl& url);

// `url` signed in its query for `lifetime` (whole seconds) from now; the parameters in
// canonical order, X-Amz-Signature last.
QUrl presignGetUrl(const QString& accessKeyId, std::chrono::milliseconds lifetime,
                   const QDateTime& now, const QString& region, const QString& secretAccessKey,
                   const QString& sessionToken, const QUrl& url);

// The steps of the signature, exposed so they can be checked against an independent signer.
namespace sigv4 {

struct SigningTrace {
  QByteArray canonicalRequest;
  QByteArray stringToSign;
  QByteArray signature;  // lower-case hex
};

// 20250307T091502Z: the UTC time in the long form.
QByteArray longTime(const QDateTime& now);
// The path of an encoded URL path, each segment decoded and encoded again byte by byte.
QByteArray canonicalPath(const QUrl& url);
// Name=value of every query parameter, both encoded byte by byte, sorted, joined with "&".
QByteArray canonicalQuery(const QUrl& url);
// The host, with ":" and the port only when the port is not the scheme's default.
QByteArray hostValue(const QUrl& url);
// A-Z, a-z, 0-9, "-", ".", "_", "~" kept; every other byte as "%" and upper-case hex.
QByteArray encodeBytes(const QByteArray& bytes);
// HMAC-SHA256 chained from "AWS4" + secret over the date stamp, region, service, "aws4_request".
QByteArray signingKey(const QString& secretAccessKey, const QByteArray& dateStamp,
                      const QString& region, const QByteArray& service);

// The header form's steps for a GET of `url`.
SigningTrace headerSigning(const QDateTime& now, const QString& region,
                           const QString& secretAccessKey, const QString& sessionToken,
                           const QUrl& url);
// The query form's steps; `signedUrl`, when given, receives the finished URL.
SigningTrace querySigning(const QString& accessKeyId, qint64 lifetimeSeconds, const QDateTime& now,
                          const QString& region, const QString& secretAccessKey,
                          const QString& sessionToken, const QUrl& url, QUrl* signedUrl = nullptr);

}  // namespace sigv4
}  // namespace vellora::backup
