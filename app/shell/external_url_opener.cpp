/*
 * Passes addresses to a replaceable launcher and turns its exceptions into false.
 */
#include "app/shell/external_url_opener.h"

#include <QDesktopServices>

namespace vellora::shell {

ExternalUrlOpener::ExternalUrlOpener(Launcher launch) : launch_(std::move(launch)) {
  // An empty std::function would throw when called, so the desktop's launcher fills in.
  if (!launch_) launch_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QCoro::Task<bool> ExternalUrlOpener::openExternalUrl(QUrl url) {
  try {
    co_return launch_(url);
  } catch (...) {
    co_return false;
  }
}

}  // namespace vellora::shell
