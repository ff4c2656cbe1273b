/*
 * Runs the decoders directly on the thread that calls a service and turns each missing result into
 * a null variant; `probeFiles` and `openFolder` stay empty.
 */
#include "host/media/in_process_services.h"

#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/thumbnails.h"

namespace vellora::host::media {

MediaServices inProcessMediaServices() {
  MediaServices services;
  // Done once here and not in the lambda, which may run on several threads at once.
  initialiseProbeLibraries();
  services.probeFile = [](const QString& path) -> QVariant {
    const std::optional<QVariantMap> map = probe(path);
    return map ? QVariant(*map) : QVariant();
  };
  services.thumbnails = [](const QString& path, const QList<qint64>& sizes, bool video) {
    const auto jpegs = thumbs::thumbnails(path, sizes, video);
    if (!jpegs) return QVariant();
    QVariantList list;
    for (const QByteArray& bytes : *jpegs) list.append(bytes);
    return QVariant(list);
  };
  services.pixels = [](const QString& path, qint64 maxPixel) {
    const auto map = thumbs::pixels(path, maxPixel);
    return map ? QVariant(*map) : QVariant();
  };
  return services;
}

}  // namespace vellora::host::media
