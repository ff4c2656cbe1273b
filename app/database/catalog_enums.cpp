/*
 * Turns the texts stored in backup and cloud rows into enum values. The helpers that take a row
 * hand its column to the matching reader, so the fallback for an unknown text is decided in one
 * place per enum.
 */
#include "app/database/catalog_enums.h"

namespace vellora::database {

CloudMediaKind readCloudMediaKind(QStringView stored) {
  return core::enumFromText<CloudMediaKind>(stored).value_or(CloudMediaKind::photo);
}

std::optional<CloudMediaKind> mediaKindFromName(QStringView name) {
  return core::enumFromName<CloudMediaKind>(name);
}

BackupItemState parseBackupItemState(QStringView stored) {
  return core::enumFromText<BackupItemState>(stored).value_or(BackupItemState::failed);
}

std::optional<BackupExclusion> backupExclusionByName(QStringView name) {
  return core::enumFromName<BackupExclusion>(name);
}

std::optional<TrashedBy> trashedByFromName(QStringView name) {
  return core::enumFromName<TrashedBy>(name);
}

std::optional<BackupExclusion> readBackupExclusion(const std::optional<QString>& stored) {
  if (!stored) return std::nullopt;
  // Unknown text ends up the same as NULL, so callers can't tell the two apart.
  return core::enumFromText<BackupExclusion>(*stored);
}

std::optional<TrashedBy> readTrashedBy(const std::optional<QString>& stored) {
  if (!stored) return std::nullopt;
  return core::enumFromText<TrashedBy>(*stored);
}

bool isActiveQueueState(BackupItemState state) {
  switch (state) {
    case BackupItemState::waiting:
    case BackupItemState::preparing:
    case BackupItemState::sending:
    case BackupItemState::confirming:
    case BackupItemState::budgetWait:
      return true;
    // A state added to the enum counts as inactive until it is listed above.
    default:
      return false;
  }
}

CloudMediaKind backupItemKind(const BackupQueueModelData& row) {
  return readCloudMediaKind(row.kind);
}

BackupItemState backupItemState(const BackupQueueModelData& row) {
  return parseBackupItemState(row.state);
}

std::optional<BackupExclusion> backupItemExclusion(const BackupQueueModelData& row) {
  // The reason column is trusted only in the excluded state: a failed row whose reason reads
  // "videos" gives none. An unknown state text reads as failed and so gives none too.
  if (backupItemState(row) != BackupItemState::excluded) return std::nullopt;
  return readBackupExclusion(row.reason);
}

CloudMediaKind cloudMediaKind(const CloudMediaModelData& row) {
  return readCloudMediaKind(row.kind);
}

std::optional<TrashedBy> cloudMediaTrashedBy(const CloudMediaModelData& row) {
  return readTrashedBy(row.trashedBy);
}

}  // namespace vellora::database
