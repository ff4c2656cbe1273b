#include "host/media/media_services.h"

#include "host/media/helper_services.h"

#include <QDesktopServices>

namespace vellora::host::media {

MediaServices defaultMediaServices() {
  // Files from the user's folders are decoded only in helper processes: a file that crashes,
  // hangs or bloats a decoder costs that helper, never the window.
  MediaServices services = helperMediaServices(defaultHelperSettings());
  // QDesktopServices starts the desktop's opener directly (no shell in between).
  services.openFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
  return services;
}

}  // namespace vellora::host::media
