#include "host/media/media_services.h"

#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/thumbnails.h"

#include <QDesktopServices>

namespace vellora::host::media {

MediaServices defaultMediaServices() {
  MediaServices services;

  // Probe: one path in, its probe map or null out. Its libraries are set up here, on the UI
  // thread, before any probe runs on the pool.
  initialiseProbeLibraries();
  services.probeFile = [](const QString& path) -> QVariant {
    const std::optional<QVariantMap> map = probe(path);
    return map ? QVariant(*map) : QVariant();
  };

  // Thumbnails and pixels: decoded under the gate.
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

  // QDesktopServices starts the desktop's opener directly (no shell in between).
  services.openFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
  return services;
}

}  // namespace vellora::host::media
