/*
 * Carries a queue record between its stored row and its in-memory form, and makes edited copies of
 * it. A row comes in through fromRow, is changed with copyWith and goes out through toCompanion.
 * The parts and the uploaded set are JSON text in the row, so a field added to one direction needs
 * its counterpart in the other.
 */
#include "app/backup/queue/backup_queue_item.h"

#include <QStringList>

namespace vellora::backup {

BackupQueueItem BackupQueueItem::copyWith(const BackupQueueChanges& c) const {
  BackupQueueItem copy = *this;
  if (c.kind) copy.kind = *c.kind;
  if (c.state) copy.state = *c.state;
  if (c.updatedAt) copy.updatedAt = *c.updatedAt;
  // The test asks whether a producer was given, not what it returns: an empty producer keeps the
  // old contentId, while one that returns nullopt clears it.
  if (c.contentId) copy.contentId = c.contentId();
  if (c.reason) copy.reason = c.reason();
  if (c.bytes) copy.bytes = *c.bytes;
  if (c.bytesSent) copy.bytesSent = *c.bytesSent;
  if (c.batchId) copy.batchId = c.batchId();
  if (c.uploadId) copy.uploadId = c.uploadId();
  if (c.partSize) copy.partSize = c.partSize();
  if (c.parts) copy.parts = *c.parts;
  if (c.uploaded) copy.uploaded = *c.uploaded;
  if (c.attempts) copy.attempts = *c.attempts;
  if (c.nextTryAt) copy.nextTryAt = c.nextTryAt();
  return copy;
}

BackupQueueItem BackupQueueItem::fromRow(const database::BackupQueueModelData& row) {
  BackupQueueItem item;
  item.assetId = row.assetId;
  item.kind = database::readCloudMediaKind(row.kind);
  item.state = parseBackupItemState(row.state);
  item.priority = row.priority;
  item.updatedAt = row.updatedAt;
  item.contentId = row.contentId;
  item.reason = row.reason;
  item.bytes = row.bytes;
  item.bytesSent = row.bytesSent;
  item.batchId = row.batchId;
  item.uploadId = row.uploadId;
  item.partSize = row.partSize;
  item.parts = database::decodePartsJson(row.partsJson);
  const QStringList uploaded = database::decodeUploadedJson(row.uploadedJson);
  // The stored list becomes a set, so repeated entries collapse: o, p, o gives two members.
  item.uploaded = QSet<QString>(uploaded.begin(), uploaded.end());
  item.attempts = row.attempts;
  item.nextTryAt = row.nextTryAt;
  return item;
}

database::BackupQueueModelCompanion BackupQueueItem::toCompanion() const {
  database::BackupQueueModelCompanion row;
  row.assetId = assetId;
  row.contentId = contentId;
  row.kind = core::enumName(kind);
  row.state = core::enumName(state);
  row.reason = reason;
  row.priority = priority;
  row.bytes = bytes;
  row.bytesSent = bytesSent;
  row.batchId = batchId;
  row.uploadId = uploadId;
  row.partSize = partSize;
  row.partsJson = database::encodePartsJson(parts);
  // QSet has no fixed iteration order, so equal sets may be written as differently ordered JSON.
  row.uploadedJson = database::encodeUploadedJson(QStringList(uploaded.begin(), uploaded.end()));
  row.attempts = attempts;
  row.nextTryAt = nextTryAt;
  row.updatedAt = updatedAt;
  return row;
}

bool compareQueuePriority(const BackupQueueItem& a, const BackupQueueItem& b) {
  // The comparison must stay strict: std::sort needs equal priorities to compare false both ways,
  // which >= would break.
  return a.priority > b.priority;
}

}  // namespace vellora::backup
