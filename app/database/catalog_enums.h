#pragma once

#include "app/core/enum_text.h"
#include "app/database/tables/catalog_tables.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vellora::database {

// The value sets of the backup and cloud tables. Rows and payloads store the bare member
// name (core::enumName). The readers of stored columns also take the text form
// ("Type.member") that older rows hold; the *FromName/ByName readers compare exactly. Each
// has its own fallback for a name that is no member.

// The kind of a cloud or backed-up item: a still, a video, or a still with a paired video.
VELLORA_ENUM(CloudMediaKind, photo, video, live)
// Where an item of the backup queue stands.
VELLORA_ENUM(BackupItemState, waiting, preparing, sending, confirming, done, excluded, tooLarge,
             failed, budgetWait)
// Why an item is left out of the backup (the reason of an excluded item).
VELLORA_ENUM(BackupExclusion, videos, screenshots, folder, icloudOnly, quotaFull, deletedElsewhere)
// Who moved a cloud item to the cloud trash.
VELLORA_ENUM(TrashedBy, user, presence)

// Unknown names read as photo.
CloudMediaKind readCloudMediaKind(QStringView stored);
// The kind named exactly, or none.
std::optional<CloudMediaKind> mediaKindFromName(QStringView name);
// Unknown names read as failed.
BackupItemState parseBackupItemState(QStringView stored);
// The exclusion named exactly ("videos", not "BackupExclusion.videos"), or none.
std::optional<BackupExclusion> backupExclusionByName(QStringView name);
// The trash origin named exactly, or none.
std::optional<TrashedBy> trashedByFromName(QStringView name);
// NULL and unknown names read as no exclusion.
std::optional<BackupExclusion> readBackupExclusion(const std::optional<QString>& stored);
// NULL and unknown names read as none (not in the trash).
std::optional<TrashedBy> readTrashedBy(const std::optional<QString>& stored);

// The states of records still on their way: waiting, preparing, sending, confirming and
// budgetWait.
bool isActiveQueueState(BackupItemState state);

// The typed readings of a backup queue row: its kind, its state, and its reason as an
// exclusion, which it is only while the state is excluded.
CloudMediaKind backupItemKind(const BackupQueueModelData& row);
BackupItemState backupItemState(const BackupQueueModelData& row);
std::optional<BackupExclusion> backupItemExclusion(const BackupQueueModelData& row);

// The typed readings of a cloud media row.
CloudMediaKind cloudMediaKind(const CloudMediaModelData& row);
std::optional<TrashedBy> cloudMediaTrashedBy(const CloudMediaModelData& row);

}  // namespace vellora::database
