#pragma once

#include "app/core/value.h"
#include "app/database/catalog_enums.h"
#include "app/database/catalog_json.h"
#include "app/database/tables/catalog_tables.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace vellora::backup {

using database::BackupItemState;
using database::CloudMediaKind;
using database::UploadedPart;

// The state's name read back; a name of no member reads as failed.
using database::parseBackupItemState;

// waiting, preparing, sending, confirming and budgetWait: the record is still on its way.
using database::isActiveQueueState;

struct BackupQueueChanges;

// One record of the backup queue (backup_queue_model): one library item to be, being, or
// already backed up, with what a batch needs to resume after a restart. Times are epoch
// milliseconds.
struct BackupQueueItem {
  QString assetId;
  CloudMediaKind kind = CloudMediaKind::photo;
  BackupItemState state = BackupItemState::waiting;
  qint64 priority = 0;  // larger goes first
  qint64 updatedAt = 0;
  std::optional<QString> contentId;
  std::optional<QString> reason;  // an exclusion's name, or a failure code
  qint64 bytes = 0;
  qint64 bytesSent = 0;
  std::optional<QString> batchId;
  std::optional<QString> uploadId;
  std::optional<qint64> partSize;
  std::vector<UploadedPart> parts;
  QSet<QString> uploaded;  // "o", "p", "t", "s" already stored for the open batch
  qint64 attempts = 0;
  std::optional<qint64> nextTryAt;

  // A copy with the given fields replaced; assetId and priority stay.
  BackupQueueItem copyWith(const BackupQueueChanges& changes) const;

  // Reads a stored row. Throws database::JsonFormatException when parts_json or
  // uploaded_json is not JSON.
  static BackupQueueItem fromRow(const database::BackupQueueModelData& row);
  // The write of every column.
  database::BackupQueueModelCompanion toCompanion() const;

  auto fields() const {
    return std::tie(assetId, kind, state, priority, updatedAt, contentId, reason, bytes, bytesSent,
                    batchId, uploadId, partSize, parts, uploaded, attempts, nextTryAt);
  }
  VELLORA_VALUE(BackupQueueItem)
};

// What BackupQueueItem::copyWith replaces; an unset member keeps the field. The optional
// fields take a producer, so that one can also be set to absent
// (`changes.batchId = [] { return std::optional<QString>(); };`).
struct BackupQueueChanges {
  template <typename T>
  using Producer = std::function<std::optional<T>()>;

  std::optional<CloudMediaKind> kind;
  std::optional<BackupItemState> state;
  std::optional<qint64> updatedAt;
  Producer<QString> contentId;
  Producer<QString> reason;
  std::optional<qint64> bytes;
  std::optional<qint64> bytesSent;
  Producer<QString> batchId;
  Producer<QString> uploadId;
  Producer<qint64> partSize;
  std::optional<std::vector<UploadedPart>> parts;
  std::optional<QSet<QString>> uploaded;
  std::optional<qint64> attempts;
  Producer<qint64> nextTryAt;
};

// Highest priority first; ties in no particular order. A "less than" for std::sort.
bool compareQueuePriority(const BackupQueueItem& a, const BackupQueueItem& b);

}  // namespace vellora::backup
