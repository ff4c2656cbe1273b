/*
 * Validates the ids that media requests carry and builds the JSON of one batch item.
 * ContentDescriptor checks its id on construction and keeps the original in the same map as the
 * other objects, so lookup and serialization handle them alike.
 */
#include "app/backup/api/media_requests.h"

namespace vellora::backup {
namespace {

bool matchesMediaId(const QString& text, int length) {
  if (text.size() != length) return false;
  for (const QChar c : text) {
    // Explicit ranges refuse upper case and the non-ASCII digits that QChar::isDigit would accept.
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

}  // namespace

// The base is built first, so it copies both texts before the members move them. A bad batch id
// reads "Invalid argument (batchId): 32 hexadecimais: …".
MediaArgumentError::MediaArgumentError(QString name, QString message)
    : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2: %3")
                                .arg(name, message, shownValue())
                                .toStdString()),
      name_(std::move(name)),
      message_(std::move(message)) {}

bool isBatchId(const QString& text) {
  return matchesMediaId(text, 32);
}

void checkBatchId(const QString& batchId) {
  if (!isBatchId(batchId)) throw MediaArgumentError("batchId", "32 hexadecimais");
}

ContentDescriptor::ContentDescriptor(QString contentId, ObjectDescriptor original,
                                     std::map<MediaObjectKind, ObjectDescriptor> others)
    : contentId_(std::move(contentId)), objects_(std::move(others)) {
  // Tests the member, since the parameter has already been moved from.
  if (!isContentId(contentId_)) {
    throw MediaArgumentError("contentId", "o SHA-256 em 64 hexadecimais minúsculos");
  }
  // Replaces any original the caller put in the map, and guarantees the entry that original()
  // relies on.
  objects_[MediaObjectKind::original] = std::move(original);
}

const ObjectDescriptor* ContentDescriptor::object(MediaObjectKind kind) const {
  const auto found = objects_.find(kind);
  return found == objects_.end() ? nullptr : &found->second;
}

kit::JsonObject ContentDescriptor::toJson() const {
  kit::JsonObject objects;
  for (const auto& [kind, descriptor] : objects_) {
    kit::JsonObject object{{"size", descriptor.size}, {"mime", descriptor.mime}};
    if (kind != MediaObjectKind::original && descriptor.sha256) {
      object.insert("sha256", *descriptor.sha256);
    }
    objects.insert(objectCode(kind), std::move(object));
  }
  return {{"content_id", contentId_}, {"objects", std::move(objects)}};
}

}  // namespace vellora::backup
