/*
 * Builds a full row write from values already in hand: the file name decides MIME type and
 * thumbnail support, the probe supplies dimensions and capture data, and the file time stands in
 * for a missing capture time.
 */
#include "app/library/item_rows.h"

#include "app/library/media_files.h"

namespace vellora::library {

database::LibraryItemModelCompanion buildItemCompanion(const QString& itemId,
                                                       const WalkedFile& file,
                                                       const std::optional<MediaProbe>& probe,
                                                       const QString& rootId,
                                                       const ItemRowOptions& options) {
  const QString name = baseName(file.relPath);
  const QDateTime fileTime = QDateTime::fromMSecsSinceEpoch(file.mtime * 1000, Qt::UTC);
  const bool hasTaken = probe && probe->takenAt;

  database::LibraryItemModelCompanion c;
  c.id = itemId;
  c.folderId = rootId;
  c.relPath = file.relPath;
  c.size = file.size;
  c.modifiedAt = fileTime;
  c.takenAt = hasTaken ? *probe->takenAt : fileTime;
  // The offset is kept only beside a probed capture time. Paired with the fallback file time, an
  // offset of 120 would make libraryTakenTime show the UTC time plus two hours instead of local
  // time.
  c.tzOffsetMin = hasTaken && probe->tzOffsetMin ? std::optional<qint64>(*probe->tzOffsetMin)
                                                 : std::optional<qint64>();
  c.width = probe ? probe->width : std::nullopt;
  c.height = probe ? probe->height : std::nullopt;
  c.orientation = probe && probe->orientation ? std::optional<qint64>(*probe->orientation)
                                              : std::optional<qint64>();
  c.durationMs = probe ? probe->durationMs : std::nullopt;
  c.mime = mimeTypeFor(name);
  // A paired video decides first, whatever the file's own name says.
  c.kind = options.pairRelPath ? item_kind::live
           : isVideoFile(name) ? item_kind::video
                               : item_kind::image;
  c.pairRelPath = options.pairRelPath;
  c.probeState = probe ? probe_state::done : probe_state::failed;
  c.thumbState = isSupportedMediaFile(name) ? thumb_state::none : thumb_state::unsupported;
  // Assigned though empty, so that an update clears the stored mark.
  c.missingSince = std::optional<QDateTime>();
  // Left unassigned on a rewrite, so the stored value survives.
  if (!options.keepFirstSeen) c.firstSeenAt = options.firstSeenAt;
  return c;
}

}  // namespace vellora::library
