#pragma once

#include "app/views/settings/external_links.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace vellora::shell {
class LicenceRegistry;
}

namespace vellora::views {

// What the about screens need to open links: the opener and the toasts for its failures, both
// longer-lived than any dialog.
struct AboutLinks {
  kit::MgToastController& toasts;
  ExternalUrlOpen open;
};

// Where the credits send the reader.
struct CreditLinks {
  static QUrl iconLicence();
  static QUrl fontLicence();
  static QUrl libmpv();
};

// The credits list: the introduction, the icons, the three fonts, the video library with its
// note, one row per package ("credit-" and the name) and the licences row ("credits-licenses").
// Its links open through `links` with the credits' toast and log line. UI thread only.
class CreditsView : public QWidget {
  Q_OBJECT

 public:
  CreditsView(AboutLinks links, QWidget* texts, QWidget* parent = nullptr);

 private:
  void openLink(const QUrl& url);

  AboutLinks links_;
};

// The licence texts of every registry entry under "Vellora" and its version. UI thread only.
class LicencesView : public QWidget {
  Q_OBJECT

 public:
  LicencesView(const shell::LicenceRegistry& registry, QWidget* parent = nullptr);
};

// The credits dialog (large) and the licences dialog over `context`, each with one Close button.
QCoro::Task<> showCredits(QWidget* context, AboutLinks links);
QCoro::Task<> showLicences(QWidget* context);

// The about dialog with the app's logo, version and description; its Credits button opens the
// credits above it.
QCoro::Task<> showAbout(QWidget* context, AboutLinks links);

}  // namespace vellora::views
