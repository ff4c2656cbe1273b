#pragma once

#include "app/core/value.h"
#include "app/library/host_reply.h"
#include "app/library/media_probe.h"
#include "engine/method_channel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace vellora::library {

// A raw picture from the host: width × height pixels of four bytes each (blue, green, red,
// alpha, premultiplied), rows one after the other without padding.
struct HostPixels {
  qint64 width = 0;
  qint64 height = 0;
  QByteArray bytes;

  auto fields() const { return std::tie(width, height, bytes); }
  VELLORA_VALUE(HostPixels)
};

// A file to put back from the system trash: where it lies in the trash, where it came from.
struct RestorePair {
  QString from;
  QString to;
};

// The app's side of "vellora/media": probes, thumbnails, pixels, trash, restore and reveal.
//
// Holds the registry, which must outlive it. Call from the UI thread; several calls may be
// outstanding at once. A host without the method, or an error reply, gives each operation
// its "nothing" (null, all-null, all-false, false). A reply of the wrong length or count is
// treated the same; a reply or entry of the wrong type throws HostReplyError.
class MediaBridge {
 public:
  static inline const QString kChannel = QStringLiteral("vellora/media");

  explicit MediaBridge(engine::ChannelRegistry* channels);
  MediaBridge(const MediaBridge&) = delete;
  MediaBridge& operator=(const MediaBridge&) = delete;

  // Whether a file name is a picture or video the library takes (by extension).
  static bool isSupportedFile(const QString& path);
  // Whether the views decode a file themselves rather than through the host: "jpg", "jpeg",
  // "png", "gif", "webp", "bmp", "tif", "tiff", "heic", "heif" (by lower-case extension).
  static bool isDecodableImage(const QString& path);

  // Sends one call; none when the host lacks the method, answers an error or answers null;
  // the value when it is of `expected`; HostReplyError when it is of another type.
  QCoro::Task<std::optional<engine::Value>> invoke(QString method, QVariantMap arguments,
                                                   ReplyType expected);

  // One probe map (or none) per path, aligned with the paths.
  QCoro::Task<std::vector<std::optional<QVariantMap>>> probeRaw(QStringList paths);
  QCoro::Task<std::vector<std::optional<MediaProbe>>> probe(QStringList paths);

  // One JPEG per size, in order; none when the host gives none or another count.
  QCoro::Task<std::optional<QList<QByteArray>>> thumbnailsFor(QString path, QList<qint64> sizes);

  // The map {"width", "height", "bytes"} when its byte count is width × height × 4.
  QCoro::Task<std::optional<QVariantMap>> pixels(QString path, qint64 maxPixel);
  QCoro::Task<std::optional<HostPixels>> hostPixels(QString path, qint64 maxPixel);

  // Each file's new path in the trash, or none; aligned with the paths.
  QCoro::Task<std::vector<std::optional<QString>>> trash(QStringList paths);
  // Whether each file came back; aligned with the pairs.
  QCoro::Task<std::vector<bool>> restore(std::vector<RestorePair> pairs);

  // Shows the files in the file manager; false when the host did not.
  QCoro::Task<bool> reveal(QStringList paths);
  QCoro::Task<bool> revealFile(QString path);

 private:
  engine::MethodChannel channel_;
};

}  // namespace vellora::library
