#pragma once

#include "app/core/value.h"
#include "app/database/catalog_records.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellora::database {

// The JSON columns of the backup and cloud tables: compact text, members in the order
// given here (never sorted). Where a column admits NULL, an empty collection is stored as
// NULL. Decoders throw JsonFormatException for text that is not JSON at all, and read JSON
// of another shape as empty, skipping elements that do not fit.

// backup_queue_model.parts_json: [{"n": part number, "etag": text}, ...] in recorded order.
struct UploadedPart {
  qint64 n = 0;
  QString etag;
  auto fields() const { return std::tie(n, etag); }
  VELLORA_VALUE(UploadedPart)
};
std::optional<QString> encodePartsJson(const std::vector<UploadedPart>& parts);
std::vector<UploadedPart> decodePartsJson(const std::optional<QString>& json);

// backup_queue_model.uploaded_json: object codes ("o" full-size file, "p" paired video,
// "s" screen-size preview, "t" thumbnail), each once, in ascending order.
std::optional<QString> encodeUploadedJson(QStringList codes);
QStringList decodeUploadedJson(const std::optional<QString>& json);

// cloud_media_model.presence_json: {"<device id>": {"has": bool, "hlc": text}, ...} in the
// order the devices were first seen; "{}" for none.
QString encodePresenceJson(const PresenceMap& presence);
PresenceMap decodePresenceJson(const QString& json);

// catalog_state_model.pending_changes_json and pending_batch_json: catalog entries in
// their JSON form, in list order.
QString encodeCatalogEntries(const std::vector<CatalogEntry>& entries);
std::vector<CatalogEntry> decodeCatalogEntries(const QString& json);

// catalog_state_model.pending_trash_json: one {"content_ids": [...], "bytes": n,
// "entries": [...]} per pending cloud-trash operation.
struct TrashRequest {
  QStringList contentIds;
  qint64 bytes = 0;
  std::vector<CatalogEntry> entries;
  auto fields() const { return std::tie(contentIds, bytes, entries); }
  VELLORA_VALUE(TrashRequest)
};
std::optional<QString> encodePendingTrashJson(const std::vector<TrashRequest>& operations);
// One request, or none: "content_ids" and "entries" must be lists; non-text ids and entries
// that do not read are dropped, and a request left without ids is dropped; "bytes" that is
// not an integer reads 0.
std::optional<TrashRequest> trashRequestFromJson(const kit::JsonValue& json);
// The list reader: NULL or a value that is not a list gives no request.
std::vector<TrashRequest> decodePendingTrashJson(const std::optional<QString>& json);

}  // namespace vellora::database
