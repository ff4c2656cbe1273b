#pragma once

// The rows of the sync store's outbox and parked tables as values.

#include "app/core/value.h"
#include "app/database/result_rows.h"
#include "app/kit/base/json_text.h"

#include <QString>

#include <optional>

namespace vellora::sync {

// A local record waiting to be pushed, or in flight in batch `batchId`.
struct OutboxEntry {
  QString entity;
  QString uid;
  std::optional<QString> batchId;

  // Reads entity, uid, enqueued_at (checked to be an integer, not kept) and batch_id; throws
  // DatabaseException for a missing column or a value of another type.
  static OutboxEntry fromRow(const database::ResultRow& row);
  // "OutboxEntry(settings:theme batch=null)".
  QString toString() const;

  auto fields() const { return std::tie(entity, uid, batchId); }
  VELLORA_VALUE(OutboxEntry)
};

// A remote change that could not be applied yet; no payload means a removal.
struct ParkedRecord {
  QString entity;
  QString uid;
  QString hlc;
  std::optional<kit::JsonObject> payload;
  qint64 parkedAt = 0;

  // Decodes the payload column when it is not NULL; a payload that is no JSON object fails the
  // read (DatabaseException).
  static ParkedRecord fromRow(const database::ResultRow& row);
  // "ParkedRecord(settings:theme lápide)" for a removal, "… vivo)" otherwise.
  QString toString() const;

  // Payloads compare by content, whatever their member order.
  friend bool operator==(const ParkedRecord& a, const ParkedRecord& b);
};

}  // namespace vellora::sync
