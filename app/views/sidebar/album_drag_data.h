#pragma once

#include <QtGlobal>

#include <optional>

class QMimeData;

namespace vellora::views {

// What a dragged sidebar album row carries: its album id, under a MIME type of the app's own.
struct AlbumDragData {
  static constexpr const char* kMimeType = "application/x-vellora-album";

  qint64 albumId = 0;

  // New drag data carrying the album (the caller owns it).
  QMimeData* toMimeData() const;
  // The album that `data` carries, or none.
  static std::optional<AlbumDragData> of(const QMimeData* data);
  bool operator==(const AlbumDragData&) const = default;
};

}  // namespace vellora::views
