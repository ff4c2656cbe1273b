#pragma once

#include <QStringList>

#include <optional>

class QMimeData;

namespace vellora::kit {

// What a drag of media grid tiles carries: the keys of the dragged items, under a MIME type of
// the app's own, so that only such drags are taken where items are expected.
struct MediaDragPayload {
  static constexpr const char* kMimeType = "application/x-vellora-media-items";

  QStringList itemKeys;

  // New drag data carrying the payload (the caller owns it).
  QMimeData* toMimeData() const;
  // The payload that `data` carries, or none.
  static std::optional<MediaDragPayload> of(const QMimeData* data);
  static bool carriedBy(const QMimeData* data);
};

}  // namespace vellora::kit
