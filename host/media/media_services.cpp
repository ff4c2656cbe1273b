#include "host/media/media_services.h"

#include <QDesktopServices>

namespace vellora::host::media {

MediaServices defaultMediaServices() {
  MediaServices services;

  // Probe: one path in, its probe map or null out.
  services.probeFile = nullptr;

  // Thumbnails and pixels: decoded under the gate.
  services.thumbnails = nullptr;

  services.pixels = nullptr;

  // QDesktopServices starts the desktop's opener directly (no shell in between).
  services.openFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
  return services;
}

}  // namespace vellora::host::media
