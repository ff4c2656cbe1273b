/*
 * Offers the dragged items' keys under one MIME type, calling the read function afresh for each
 * request.
 */
#include "app/views/grid/tile_drag_payload.h"

#include <QDataStream>
#include <QIODevice>

namespace vellora::views {

TileDragPayload::TileDragPayload(std::function<QList<library::MediaEntry>()> read)
    : read_(std::move(read)) {}

const TileDragPayload* TileDragPayload::of(const QMimeData* data) {
  return qobject_cast<const TileDragPayload*>(data);
}

QStringList TileDragPayload::formats() const {
  return {QString::fromLatin1(kMimeType)};
}

QVariant TileDragPayload::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != QLatin1String(kMimeType)) return QMimeData::retrieveData(mimeType, type);
  QStringList keys;
  for (const library::MediaEntry& item : items()) keys << item.key();
  // The bytes are a QStringList in QDataStream form, so a reader must extract that same type.
  // Without a read function the list is empty.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << keys;
  return bytes;
}

}  // namespace vellora::views
