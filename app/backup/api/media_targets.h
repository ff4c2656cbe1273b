#pragma once

// What the media routes hand out for uploads: the stored objects of a content, presigned PUT
// targets with the headers to send, multipart plans, and how object storage answered a PUT.
// Plain immutable values; any thread. Text forms never show a URL or an upload id.

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace vellora::backup {

// The stored objects of one content, in this order: the original, the paired video of a live
// photo, the thumbnail and the screen-size preview.
enum class MediaObjectKind { original, pair, thumbnail, screen };

// "o", "p", "t", "s": the member names of objects and URLs on the wire.
QString objectCode(MediaObjectKind kind);

using MediaHeaders = QMap<QString, QString>;

// One stored object of a content. sha256 is 64 lower-case hex when known.
struct ObjectDescriptor {
  qint64 size = 0;
  QString mime;
  std::optional<QString> sha256;

  friend bool operator==(const ObjectDescriptor&, const ObjectDescriptor&) = default;
};

// A presigned URL and the headers its PUT must carry.
struct MediaPut {
  QUrl url;
  MediaHeaders headers;

  // Always "MediaPut(<url>)": a presigned URL never reaches a log.
  QString toString() const { return QStringLiteral("MediaPut(<url>)"); }
  friend bool operator==(const MediaPut&, const MediaPut&) = default;
};

// A multipart upload of one object as the service planned it.
struct MediaMultipart {
  QString uploadId;
  qint64 partSize = 0;
  int partCount = 0;
  qint64 totalSize = 0;

  // Bytes of part n (from 1); the last part holds the rest. std::out_of_range for any other n.
  qint64 partLength(int n) const;
  // Without the upload id.
  QString toString() const;
  friend bool operator==(const MediaMultipart&, const MediaMultipart&) = default;
};

// A format error of text that should have been hexadecimal.
class HexFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The standard padded base64 of the bytes a hex text spells; HexFormatError
// "hexadecimal fora da forma" for an odd length or a character outside 0-9, a-f, A-F.
QString hexToBase64(const QString& hex);

// Content-Type and Content-Length of the object, and x-amz-checksum-sha256 when its digest is
// known, so storage refuses bytes that are not the ones hashed.
MediaHeaders uploadHeaders(const ObjectDescriptor& descriptor);
// A gzip file of catalog entries (a delta, a change slice, a compaction shard).
MediaPut gzipTarget(const QUrl& url);
// Part n of a multipart upload: its length and its MD5 as the uploader computed it.
MediaPut partTarget(const QUrl& url, const MediaMultipart& plan, int n, const QString& md5);

// How one PUT to object storage ended.
enum class MediaStorageOutcome {
  stored,
  urlRejected,
  alreadyExists,
  retryLater,
  badDigest,
  failed
};

// The outcome of a storage answer; "BadDigest" is read from the first <Code> element.
MediaStorageOutcome classifyStorageAnswer(int status, const QByteArray& body);

}  // namespace vellora::backup
