#pragma once

// The arguments and results of the media routes: what one batch item carries, what a batch
// asks of object storage, and what the service answers. Plain immutable values; any thread.

#include "app/backup/api/media_targets.h"
#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/delta_file.h"
#include "app/database/catalog_json.h"
#include "app/kit/base/json_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace vellora::backup {

// An argument a media route refuses before anything is sent: a mistake of the caller. The
// offending value is never shown (ids reach logs through what()), only "…".
class MediaArgumentError : public std::invalid_argument {
 public:
  MediaArgumentError(QString name, QString message);
  const QString& name() const { return name_; }
  const QString& message() const { return message_; }
  static QString shownValue() { return QStringLiteral("…"); }

 private:
  QString name_;
  QString message_;
};

// Whether a text is a batch id: 32 lower-case hex.
bool isBatchId(const QString& text);
// MediaArgumentError "32 hexadecimais" on "batchId" unless isBatchId.
void checkBatchId(const QString& batchId);

// One item of a batch: its content id and its stored objects. The original is always there.
class ContentDescriptor {
 public:
  // MediaArgumentError on "contentId" unless isContentId.
  ContentDescriptor(QString contentId, ObjectDescriptor original,
                    std::map<MediaObjectKind, ObjectDescriptor> others = {});

  const QString& contentId() const { return contentId_; }
  const std::map<MediaObjectKind, ObjectDescriptor>& objects() const { return objects_; }
  const ObjectDescriptor& original() const { return objects_.at(MediaObjectKind::original); }
  const ObjectDescriptor* object(MediaObjectKind kind) const;

  // {"content_id", "objects": {"o": {"size", "mime"}, "t": {"size", "mime", "sha256"}, ...}};
  // the original's digest is the content id itself and is not repeated.
  kit::JsonObject toJson() const;
  friend bool operator==(const ContentDescriptor&, const ContentDescriptor&) = default;

 private:
  QString contentId_;
  std::map<MediaObjectKind, ObjectDescriptor> objects_;
};


struct PartRequest {
  int n = 0;
  QString md5;
  friend bool operator==(const PartRequest&, const PartRequest&) = default;
};

// One URL (or the parts of one multipart upload) asked of an open batch. Without a content id
// it is the request for the batch's delta file.
struct UrlRequest {
  std::optional<QString> contentId;
  MediaObjectKind kind = MediaObjectKind::original;
  ObjectDescriptor descriptor;
  std::optional<MediaMultipart> multipart;
  std::vector<PartRequest> parts;

  static UrlRequest delta() { return UrlRequest{}; }
};

struct BatchItemTargets {
  std::variant<MediaPut, MediaMultipart> original;
  std::optional<MediaPut> thumbnail;
  friend bool operator==(const BatchItemTargets&, const BatchItemTargets&) = default;
};

struct OpenBatch {
  QString batchId;
  std::map<QString, BatchItemTargets> targets;
  MediaPut delta;
  friend bool operator==(const OpenBatch&, const OpenBatch&) = default;
};

struct UrlSet {
  std::map<QString, std::map<MediaObjectKind, MediaPut>> singles;
  std::map<QString, std::map<MediaObjectKind, std::map<int, MediaPut>>> parts;
  std::optional<MediaPut> delta;
  friend bool operator==(const UrlSet&, const UrlSet&) = default;
};

using database::UploadedPart;

using UploadedParts = std::map<QString, std::map<MediaObjectKind, std::vector<UploadedPart>>>;

struct FailedContent {
  QString contentId;
  QString reason;
  friend bool operator==(const FailedContent&, const FailedContent&) = default;
};

struct CompleteResult {
  QStringList stored;
  std::vector<FailedContent> failed;
  bool replayed = false;
  friend bool operator==(const CompleteResult&, const CompleteResult&) = default;
};

struct ChangeBatch {
  QString batchId;
  MediaPut delta;
  friend bool operator==(const ChangeBatch&, const ChangeBatch&) = default;
};

struct TrashResult {
  ChangeBatch changeBatch;
  friend bool operator==(const TrashResult&, const TrashResult&) = default;
};

struct PurgeResult {
  QStringList purged;
  qint64 freedBytes = 0;
  ChangeBatch changeBatch;
  friend bool operator==(const PurgeResult&, const PurgeResult&) = default;
};

struct RestoreResult {
  QStringList restored;
  QStringList notInTrash;
  ChangeBatch changeBatch;
  friend bool operator==(const RestoreResult&, const RestoreResult&) = default;
};

// A gzip file of catalog entries and its stats.
struct EncodedDelta {
  QByteArray gzip;
  DeltaStats stats;
};

// Writes a delta file (format version 1) of catalog entries, as the catalog records define it.
class DeltaFileEncoder {
 public:
  virtual ~DeltaFileEncoder() = default;
  virtual EncodedDelta encode(const QString& device, qint64 createdAtMs,
                              const kit::JsonArray& entries) const = 0;
};

}  // namespace vellora::backup
