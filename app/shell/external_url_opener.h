#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vellora::shell {

// Opens web links, mail links and files or folders (file URLs) in the desktop's own
// application for them. UI thread only.
class ExternalUrlOpener {
 public:
  using Launcher = std::function<bool(const QUrl& url)>;
  // The desktop's launcher (QDesktopServices) unless another is given.
  explicit ExternalUrlOpener(Launcher launch = {});

  // True when the desktop opened the address; false when it did not or the launcher threw.
  QCoro::Task<bool> openExternalUrl(QUrl url);

 private:
  Launcher launch_;
};

}  // namespace vellora::shell
