#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::views {

// How the view actions open an address: the opener's answer, or an error it let through.
using ExternalUrlOpen = std::function<QCoro::Task<bool>(QUrl)>;

// A mail link to `address` whose subject is percent-encoded as a query item, so that spaces,
// "#", "&" and "?" reach the mail program intact.
QUrl mailLink(const QString& address, const QString& subject);

// One view action that opens an address: when it did not open, an error toast over the view
// (if the view is still there); an error the opener threw is logged first as `logLine` plus
// its type. Without an address the toast shows at once.
struct ExternalLinkAction {
  QString area;        // "configurações"
  QString logLine;     // "falha ao abrir um link: "
  QString errorToast;  // taken from the view's messages before opening
};
QCoro::Task<> runExternalLinkAction(ExternalUrlOpen open, std::optional<QUrl> url,
                                    QPointer<QWidget> view, kit::MgToastController& toasts,
                                    ExternalLinkAction action);

// The view actions of the settings' "more" section and of the credits page. Each takes its
// message from `view`'s catalog. The opener and the toasts must outlive the tasks.
QCoro::Task<> openSettingsLink(ExternalUrlOpen open, QUrl url, QPointer<QWidget> view,
                               kit::MgToastController& toasts);
QCoro::Task<> openCreditsLink(ExternalUrlOpen open, QUrl url, QPointer<QWidget> view,
                              kit::MgToastController& toasts);
// The file address of the data folder, from the data-folder hook of the start-up; without
// the hook the toast shows at once.
QCoro::Task<> showDataFolder(ExternalUrlOpen open, QPointer<QWidget> view,
                             kit::MgToastController& toasts);

// An ExternalUrlOpen over the desktop's launcher.
ExternalUrlOpen desktopUrlOpen();

}  // namespace vellora::views
