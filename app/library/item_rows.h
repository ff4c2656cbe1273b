#pragma once

#include "app/database/tables/library_index_tables.h"
#include "app/library/media_probe.h"
#include "app/library/walked_file.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vellora::library {

// The row vocabulary of library_item_model.
namespace item_kind {
inline const QString image = QStringLiteral("image");
inline const QString video = QStringLiteral("video");
inline const QString live = QStringLiteral("live");  // a still with its paired video
}  // namespace item_kind
namespace probe_state {
inline const QString done = QStringLiteral("done");
inline const QString failed = QStringLiteral("failed");
}  // namespace probe_state
namespace thumb_state {
inline const QString none = QStringLiteral("none");
inline const QString ready = QStringLiteral("ready");
inline const QString unsupported = QStringLiteral("unsupported");
}  // namespace thumb_state

struct ItemRowOptions {
  std::optional<QString> pairRelPath = std::nullopt;  // the paired video of a live still
  bool keepFirstSeen = false;                         // leave first_seen_at as stored (a rewrite)
  QDateTime firstSeenAt = {};                         // required unless keepFirstSeen
};

// The write of one walked file and its probe (none when the probe gave nothing). Every
// column but rowid is present (first_seen_at only without keepFirstSeen): as an insert it
// creates the row, as an update it replaces all of it, which also clears a missing mark and
// resets the thumbnail state. A file without a probe keeps its modification time as capture
// time and the probe state "failed".
database::LibraryItemModelCompanion buildItemCompanion(const QString& itemId,
                                                       const WalkedFile& file,
                                                       const std::optional<MediaProbe>& probe,
                                                       const QString& rootId,
                                                       const ItemRowOptions& options);

}  // namespace vellora::library
