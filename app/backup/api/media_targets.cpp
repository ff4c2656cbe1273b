/*
 * Works out the headers an upload to object storage needs and what the storage's answer means. A
 * multipart plan fixes the length of each part, which partTarget copies into its header, and hex
 * digests are converted to base64 for the checksum header. The answer's status, with the body
 * consulted only for a 400, is then reduced to one outcome.
 */
#include "app/backup/api/media_targets.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>

namespace vellora::backup {

QString objectCode(MediaObjectKind kind) {
  switch (kind) {
    case MediaObjectKind::original:
      return QStringLiteral("o");
    case MediaObjectKind::pair:
      return QStringLiteral("p");
    case MediaObjectKind::thumbnail:
      return QStringLiteral("t");
    case MediaObjectKind::screen:
      return QStringLiteral("s");
  }
  return QStringLiteral("o");
}

qint64 MediaMultipart::partLength(int n) const {
  if (n < 1 || n > partCount) throw std::out_of_range("n");
  if (n < partCount) return partSize;
  // The last part takes the remainder: 25 bytes in 3 parts of 10 give 10, 10 and 25 - 2 * 10 = 5.
  // The cast keeps the product in 64 bits.
  return totalSize - static_cast<qint64>(partCount - 1) * partSize;
}

QString MediaMultipart::toString() const {
  return QStringLiteral("MediaMultipart(partSize: %1, partCount: %2, totalSize: %3)")
      .arg(partSize)
      .arg(partCount)
      .arg(totalSize);
}

QString hexToBase64(const QString& hex) {
  const auto isHexDigit = [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  // The check comes first because fromHex skips invalid characters instead of failing. "ff00"
  // becomes "/wA=", and empty text stays empty.
  if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), isHexDigit)) {
    throw HexFormatError("hexadecimal fora da forma");
  }
  return QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()).toBase64());
}

MediaHeaders uploadHeaders(const ObjectDescriptor& descriptor) {
  MediaHeaders headers{{QStringLiteral("Content-Type"), descriptor.mime},
                       {QStringLiteral("Content-Length"), QString::number(descriptor.size)}};
  if (descriptor.sha256) {
    headers.insert(QStringLiteral("x-amz-checksum-sha256"), hexToBase64(*descriptor.sha256));
  }
  return headers;
}

MediaPut gzipTarget(const QUrl& url) {
  return MediaPut{url, {{QStringLiteral("Content-Type"), QStringLiteral("application/gzip")}}};
}

// A part number outside 1 to partCount throws std::out_of_range through partLength. The MD5 is
// passed on unconverted, so it must already be base64, as Content-MD5 requires.
MediaPut partTarget(const QUrl& url, const MediaMultipart& plan, int n, const QString& md5) {
  return MediaPut{url,
                  {{QStringLiteral("Content-Length"), QString::number(plan.partLength(n))},
                   {QStringLiteral("Content-MD5"), md5}}};
}

MediaStorageOutcome classifyStorageAnswer(int status, const QByteArray& body) {
  if (status >= 200 && status <= 299) return MediaStorageOutcome::stored;
  if (status == 403) return MediaStorageOutcome::urlRejected;
  if (status == 412) return MediaStorageOutcome::alreadyExists;
  if (status == 429 || status > 499) return MediaStorageOutcome::retryLater;
  if (status == 400) {
    // Only the first Code element of the body counts. A 400 with any other code, or with none,
    // falls through to failed.
    static const QRegularExpression storageCode(QStringLiteral("<Code>([^<]{1,64})</Code>"));
    const QRegularExpressionMatch match = storageCode.match(QString::fromUtf8(body));
    if (match.hasMatch() && match.captured(1) == u"BadDigest")
      return MediaStorageOutcome::badDigest;
  }
  return MediaStorageOutcome::failed;
}

}  // namespace vellora::backup
