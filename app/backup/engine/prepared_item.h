#pragma once

// What item preparation hands to the uploads: the unit a batch works on. Made per batch, never
// stored; `record` is always the latest saved copy of the item's queue record.

#include "app/backup/api/media_requests.h"
#include "app/backup/queue/backup_queue_item.h"
#include "app/database/catalog_records.h"
#include "app/library/media_entry.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vellora::backup {

// The local file facts of one listing item, read afresh on each use.
struct LocalSource {
  QString file;           // absolute path
  qint64 size = 0;        // as the library row records it
  qint64 modifiedAt = 0;  // epoch ms
  QString mime;
  std::optional<QString> pairFile;  // only when the row names a pair and it exists
  std::optional<qint64> pairSize;

  friend bool operator==(const LocalSource&, const LocalSource&) = default;
};

struct PreparedItem {
  BackupQueueItem record;
  library::MediaEntry item;
  LocalSource source;
  ContentDescriptor content;
  std::optional<QByteArray> thumbnail;
  std::optional<QByteArray> preview;
  database::CatalogMedia media;
};

}  // namespace vellora::backup
