/*
 * Opens addresses outside the app and tells the user when that fails. The settings, credits and
 * data-folder actions each prepare a log area, a log prefix and an error message, then hand over
 * to runExternalLinkAction(), which awaits the opener and shows the toast. Messages are fetched
 * before the opening starts, because the view they come from may be gone when it ends.
 */
#include "app/views/settings/external_links.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/shell/data_folder.h"
#include "app/shell/external_url_opener.h"

#include <QUrlQuery>

namespace vellora::views {

ExternalUrlOpen desktopUrlOpen() {
  // The lambda captures nothing, so its coroutine does not depend on the function object staying
  // alive. The opener lives in the coroutine's frame until the awaited call has finished.
  return [](QUrl url) -> QCoro::Task<bool> {
    shell::ExternalUrlOpener opener;
    auto opening = opener.openExternalUrl(std::move(url));
    co_return co_await std::move(opening);
  };
}

QUrl mailLink(const QString& address, const QString& subject) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  // Encoded as one query item: "&", "#", "=", "+" and "%" in the subject stay data.
  QUrlQuery query;
  // A subject "A & B (1)" becomes "subject=A%20%26%20B%20(1)"; parentheses are excluded from the
  // encoding.
  query.setQuery(QStringLiteral("subject=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(subject, "()")));
  url.setQuery(query);
  return url;
}

QCoro::Task<> runExternalLinkAction(ExternalUrlOpen open, std::optional<QUrl> url,
                                    QPointer<QWidget> view, kit::MgToastController& toasts,
                                    ExternalLinkAction action) {
  if (url) {
    // Starts as false so that an exception and a plain refusal both fall through to the toast. A
    // refusal is not logged; an exception is.
    bool opened = false;
    try {
      auto opening = open(*url);
      opened = co_await std::move(opening);
    } catch (const std::exception& e) {
      core::logLine(action.area, action.logLine + core::errorTypeName(e));
    } catch (...) {
      core::logLine(action.area, action.logLine + QStringLiteral("Error"));
    }
    if (opened) co_return;
  }
  // The view is checked again because it may have been closed during the await.
  if (view) toasts.show(view, action.errorToast, kit::MgToastKind::error);
}

namespace {

QString linkFailedMessage(QWidget* view) {
  return l10n::AppLocalizations::of(view)->openLinkFailed();
}

}  // namespace

QCoro::Task<> openSettingsLink(ExternalUrlOpen open, QUrl url, QPointer<QWidget> view,
                               kit::MgToastController& toasts) {
  // Without a view there is no catalog for the message and no place for a toast, so the link is
  // not opened at all.
  if (!view) co_return;
  ExternalLinkAction action{QStringLiteral("configurações"),
                            QStringLiteral("falha ao abrir um link: "), linkFailedMessage(view)};
  auto running = runExternalLinkAction(std::move(open), std::move(url), view, toasts, action);
  co_await std::move(running);
}

QCoro::Task<> openCreditsLink(ExternalUrlOpen open, QUrl url, QPointer<QWidget> view,
                              kit::MgToastController& toasts) {
  if (!view) co_return;
  ExternalLinkAction action{QStringLiteral("créditos"), QStringLiteral("falha ao abrir um link: "),
                            linkFailedMessage(view)};
  auto running = runExternalLinkAction(std::move(open), std::move(url), view, toasts, action);
  co_await std::move(running);
}

QCoro::Task<> showDataFolder(ExternalUrlOpen open, QPointer<QWidget> view,
                             kit::MgToastController& toasts) {
  if (!view) co_return;
  ExternalLinkAction action{QStringLiteral("configurações"),
                            QStringLiteral("falha ao mostrar a pasta de dados: "),
                            l10n::AppLocalizations::of(view)->dataFolderOpenFailed()};
  // Stays empty when there is no hook or the hook throws; runExternalLinkAction() then goes
  // straight to the toast.
  std::optional<QUrl> url;
  if (const shell::DataFolderProvider& provider = shell::dataFolderProvider()) {
    try {
      url = QUrl::fromLocalFile(provider());
    } catch (const std::exception& e) {
      core::logLine(action.area, action.logLine + core::errorTypeName(e));
    }
  }
  auto running = runExternalLinkAction(std::move(open), std::move(url), view, toasts, action);
  co_await std::move(running);
}

}  // namespace vellora::views
