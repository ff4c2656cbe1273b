/*
 * Places the main window at its saved bounds, or centres it at a default size on its screen, then
 * marks the service ready; a null window leaves it unmarked.
 */
#include "app/shell/standin_services.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vellora::shell::standin {

QCoro::Task<> WindowService::setUpMainWindow(QWidget* window, std::optional<QRect> savedBounds,
                                             QSize defaultSize, QSize minimumSize, QString title) {
  if (!window) co_return;
  window->setWindowTitle(title);
  window->setMinimumSize(minimumSize);
  if (savedBounds && savedBounds->isValid()) {
    window->setGeometry(*savedBounds);
  } else {
    // expandedTo takes the larger of each side: 800x600 with a minimum of 900x500 becomes 900x600.
    window->resize(defaultSize.expandedTo(minimumSize));
    if (const QScreen* screen =
            window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(), window->size());
      frame.moveCenter(screen->availableGeometry().center());
      window->move(frame.topLeft());
    }
  }
  ready_ = true;
}

}  // namespace vellora::shell::standin
