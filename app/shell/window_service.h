#pragma once

#include "app/core/stream.h"
#include "app/kit/theme/kit_enums.h"
#include "app/shell/window_bounds.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vellora::shell {

// No display could be listed.
class ScreensUnavailableException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The work areas of the displays of the window system; throws ScreensUnavailableException
// when there are none.
QList<QRectF> platformScreenAreas();

// The app's one native main window: places and shows it at start-up (restoring the bounds of
// the previous run when they are still usable), publishes its placement after every move,
// resize, maximize and restore, and asks the close handler before the window closes.
//
// On Linux the desktop keeps drawing the window's title bar, so a hidden title-bar style is
// not applied and the window draws no title strip or control-button gap of its own.
//
// Qt cannot hold a close event open while the handler decides: the event is refused, the
// handler runs, and once it approves the window is closed again (that close goes through). A
// handler that answers at once decides the event itself. No nested event loop runs.
//
// UI thread only. Without a main window every operation does nothing.
class WindowService : public QObject {
  Q_OBJECT
 public:
  using MainWindowProvider = std::function<QWidget*()>;
  using ScreenAreas = std::function<QList<QRectF>()>;
  using CloseHandler = std::function<QCoro::Task<bool>()>;

  explicit WindowService(MainWindowProvider mainWindow,
                         ScreenAreas screenAreas = platformScreenAreas);
  ~WindowService() override;

  // Called once by the start-up before the first frame.
  QCoro::Task<> setUpMainWindow(std::optional<MgWindowBounds> savedBounds, QSize defaultSize,
                                QSize minimumSize, QString title, kit::MgTitleBarStyle style);

  // The window's frame and maximized state; none without a window. A maximized or full-screen
  // window answers the frame it returns to, which is also what set-up restores.
  std::optional<MgWindowBounds> readPlacement() const;
  // The work area of every display; on failure one area that holds every non-empty bounds.
  QList<QRectF> visibleScreenAreas() const;
  core::Stream<MgWindowBounds> boundsChanges() const { return boundsChanges_.stream(); }

  void setCloseHandler(CloseHandler handler) { closeHandler_ = std::move(handler); }
  bool hasCloseHandler() const { return static_cast<bool>(closeHandler_); }

  QCoro::Task<> setTitle(QString title);
  QCoro::Task<> toggleFullScreen();
  QCoro::Task<> close();

  QWidget* window() const { return window_; }
  bool isSetUp() const { return setUp_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void publishPlacement();
  // Refuses the close event unless the handler approves at once; otherwise awaits it and
  // closes again once it approves.
  bool handleCloseRequest();
  QCoro::Task<> decideClose(QCoro::Task<bool> answer);

  MainWindowProvider mainWindow_;
  ScreenAreas screenAreas_;
  QPointer<QWidget> window_;
  bool listening_ = false;
  bool setUp_ = false;
  bool closeApproved_ = false;  // the next close event of the window goes through
  CloseHandler closeHandler_;
  core::Publisher<MgWindowBounds> boundsChanges_;
};

}  // namespace vellora::shell
