/*
 * Turns an album id into drag data and back, as decimal text: album 42 travels as the bytes "42".
 */
#include "app/views/sidebar/album_drag_data.h"

#include <QByteArray>
#include <QMimeData>

namespace vellora::views {

QMimeData* AlbumDragData::toMimeData() const {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMimeType), QByteArray::number(albumId));
  return data;
}

std::optional<AlbumDragData> AlbumDragData::of(const QMimeData* data) {
  const QString type = QString::fromLatin1(kMimeType);
  if (!data || !data->hasFormat(type)) return std::nullopt;
  bool ok = false;
  const qint64 id = data->data(type).toLongLong(&ok);
  // Bytes that are not a whole number, empty ones included, count as no album.
  if (!ok) return std::nullopt;
  return AlbumDragData{id};
}

}  // namespace vellora::views
