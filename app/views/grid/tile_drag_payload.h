#pragma once

#include "app/kit/mg/album_drop_target.h"
#include "app/library/media_entry.h"

#include <QList>
#include <QMimeData>

#include <functional>

namespace vellora::views {

// What a drag of grid tiles carries: the dragged items, worked out only when a drop target
// reads them (the selection may change while the drag is under way). The data answers its
// MIME type with the item keys for readers outside the app's own targets. A drag carries one;
// the drag owns it.
class TileDragPayload : public QMimeData {
  Q_OBJECT

 public:
  static constexpr const char* kMimeType = kit::AlbumDropTarget::kItemsMimeType;

  explicit TileDragPayload(std::function<QList<library::MediaEntry>()> read);

  QList<library::MediaEntry> items() const {
    return read_ ? read_() : QList<library::MediaEntry>();
  }
  // The payload that drag data is, or null (another app's drag, files, text).
  static const TileDragPayload* of(const QMimeData* data);

  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  std::function<QList<library::MediaEntry>()> read_;
};

}  // namespace vellora::views
