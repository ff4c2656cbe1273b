/*
 * Packs the keys of dragged items into drag data as one serialized string list under the app's own
 * format, and unpacks them again where the drag is received.
 */
#include "app/kit/mg/media_drag_payload.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace vellora::kit {

QMimeData* MediaDragPayload::toMimeData() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << itemKeys;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMimeType), bytes);
  return data;
}

bool MediaDragPayload::carriedBy(const QMimeData* data) {
  return data && data->hasFormat(QString::fromLatin1(kMimeType));
}

std::optional<MediaDragPayload> MediaDragPayload::of(const QMimeData* data) {
  if (!carriedBy(data)) return std::nullopt;
  QDataStream in(data->data(QString::fromLatin1(kMimeType)));
  MediaDragPayload payload;
  in >> payload.itemKeys;
  // A truncated or malformed byte stream gives none, not a partly filled key list.
  if (in.status() != QDataStream::Ok) return std::nullopt;
  return payload;
}

}  // namespace vellora::kit
