/*
 * Drives the main window through a QPointer and an event filter. setUpMainWindow() must run first,
 * since it takes the window from the provider and installs the filter; until then the operations
 * on the window find none. From there move, resize and state events lead to readPlacement() and
 * out on boundsChanges(), while close events go through handleCloseRequest(), where closeApproved_
 * lets a close that was decided later pass without asking the handler again.
 */
#include "app/shell/window_service.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace vellora::shell {

QList<QRectF> platformScreenAreas() {
  QList<QRectF> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    areas << QRectF(screen->availableGeometry());
  }
  if (areas.isEmpty()) throw ScreensUnavailableException("no screens");
  return areas;
}

WindowService::WindowService(MainWindowProvider mainWindow, ScreenAreas screenAreas)
    : mainWindow_(std::move(mainWindow)), screenAreas_(std::move(screenAreas)) {}

WindowService::~WindowService() {
  if (window_ && listening_) window_->removeEventFilter(this);
}

QCoro::Task<> WindowService::setUpMainWindow(std::optional<MgWindowBounds> savedBounds,
                                             QSize defaultSize, QSize minimumSize, QString title,
                                             kit::MgTitleBarStyle style) {
  // The desktop draws the title bar on Linux; the style is kept for the platforms that let the
  // app draw its own.
  Q_UNUSED(style);
  QWidget* window = mainWindow_ ? mainWindow_() : nullptr;
  if (!window) co_return;
  window_ = window;
  window->setWindowTitle(title);
  window->setMinimumSize(minimumSize);

  if (savedBounds && isWindowBoundsVisible(*savedBounds, visibleScreenAreas())) {
    // The frame first, so that leaving the maximized state returns to it.
    window->setGeometry(savedBounds->rect().toRect());
    if (savedBounds->maximized) window->setWindowState(window->windowState() | Qt::WindowMaximized);
  } else {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      QRect frame(QPoint(0, 0), defaultSize);
      frame.moveCenter(screen->availableGeometry().center());
      window->setGeometry(frame);
    }
  }

  setUp_ = true;
  if (!listening_) {
    window->installEventFilter(this);
    listening_ = true;
  }
  window->show();
  window->raise();
  window->activateWindow();
  co_return;
}

std::optional<MgWindowBounds> WindowService::readPlacement() const {
  if (!window_) return std::nullopt;
  const bool maximized = window_->isMaximized();
  // One geometry (the client area's) is read and restored, so bounds never creep by the
  // frame's size from one run to the next.
  QRect frame = window_->geometry();
  // The geometry of a maximized or full-screen window covers the screen, and saving it would lose
  // the size to return to. Full screen itself is not recorded, only the maximized state.
  if ((maximized || window_->isFullScreen()) && window_->normalGeometry().isValid()) {
    frame = window_->normalGeometry();
  }
  return MgWindowBounds::fromRect(QRectF(frame), maximized);
}

QList<QRectF> WindowService::visibleScreenAreas() const {
  try {
    // A throw here, such as platformScreenAreas() finding no screen, must not stop the start-up,
    // so the broad area below takes its place.
    return screenAreas_();
  } catch (...) {
    core::logLine(u"MgWindow", u"telas indisponíveis ("_s +
                                   core::errorTypeName(std::current_exception()) + u')');
  }
  // Any non-empty bounds count as visible.
  return {QRectF(QPointF(-1e9, -1e9), QPointF(1e9, 1e9))};
}

QCoro::Task<> WindowService::setTitle(QString title) {
  if (window_) window_->setWindowTitle(title);
  co_return;
}

QCoro::Task<> WindowService::toggleFullScreen() {
  // Flips only the full-screen bit, so a maximized window keeps its maximized bit and goes back to
  // it.
  if (window_) window_->setWindowState(window_->windowState() ^ Qt::WindowFullScreen);
  co_return;
}

QCoro::Task<> WindowService::close() {
  if (window_) window_->close();
  co_return;
}

bool WindowService::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_.data()) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (!handleCloseRequest()) {
        event->ignore();
        return true;
      }
      return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      publishPlacement();
      return false;
    default:
      return false;
  }
}

void WindowService::publishPlacement() {
  if (const auto placement = readPlacement()) boundsChanges_.publish(*placement);
}

bool WindowService::handleCloseRequest() {
  // The approval is used up by one close event; the next one asks the handler again.
  if (std::exchange(closeApproved_, false)) return true;
  if (!closeHandler_) return true;
  QCoro::Task<bool> answer = closeHandler_();
  if (answer.isReady()) {
    // Decided without waiting: settle this very event.
    bool approved = false;
    // Awaiting a finished task does not suspend, so this runs to its end before the return and the
    // reference to approved stays valid. A handler that failed leaves approved false, and the
    // close is refused.
    auto settle = [&approved](QCoro::Task<bool> task) -> QCoro::Task<> {
      approved = co_await std::move(task);
    };
    auto settled = settle(std::move(answer));
    Q_UNUSED(settled);
    return approved;
  }
  auto deciding = decideClose(std::move(answer));
  Q_UNUSED(deciding);
  return false;
}

QCoro::Task<> WindowService::decideClose(QCoro::Task<bool> answer) {
  const QPointer<WindowService> self(this);
  const bool approved = co_await std::move(answer);
  // self is tested first because window_ belongs to this object, which may be gone after the wait.
  if (!self || !approved || !window_) co_return;
  closeApproved_ = true;
  window_->close();
  // close() delivers its event before it returns, so the flag is normally used up by now; clearing
  // it keeps the approval from reaching a later close if no event got to the filter.
  closeApproved_ = false;
}

}  // namespace vellora::shell
