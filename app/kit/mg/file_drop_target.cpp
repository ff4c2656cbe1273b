/*
 * Turns the drag events of one widget into entered, exited and dropped callbacks. The event filter
 * feeds over() and leave(), which share the phase and use it to suppress repeated reports. A drop
 * passes through leave() first and then deliver(), which looks up the folder flags on a pool
 * thread and reports from a coroutine afterwards.
 */
#include "app/kit/mg/file_drop_target.h"

#include "app/core/worker.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

namespace vellora::kit {

// The ".." test compares whole segments: "/a/../b" is left out, while "/a/..b" stays.
QStringList localDropPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || path.split(QLatin1Char('/')).contains(QStringLiteral(".."))) continue;
    paths.append(path);
  }
  return paths;
}

MgFileDropTarget::MgFileDropTarget(QWidget* widget, Handlers handlers)
    : QObject(widget), widget_(widget), handlers_(std::move(handlers)) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool MgFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
  // False lets the event go on to its receiver; true ends it here, so the widget's own drag
  // handlers don't see a drag that carries URLs.
  if (watched != widget_.data()) return false;
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* enter = static_cast<QDragEnterEvent*>(event);
      if (!enter->mimeData()->hasUrls()) return false;
      enter->acceptProposedAction();
      over();
      return true;
    }
    case QEvent::DragMove: {
      auto* move = static_cast<QDragMoveEvent*>(event);
      if (!move->mimeData()->hasUrls()) return false;
      move->acceptProposedAction();
      over();
      return true;
    }
    case QEvent::DragLeave:
      leave();
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!drop->mimeData()->hasUrls()) return false;
      drop->acceptProposedAction();
      leave();
      // The paths and position are taken out of the event now, since it doesn't outlive this call.
      // When no path passes the filter, the handler still gets a drop, with an empty list.
      deliver(localDropPaths(drop->mimeData()->urls()), drop->position());
      return true;
    }
    default:
      return false;
  }
}

// Moves come here too, so a move that arrives while idle counts as the entry. Later calls only
// change the phase and call nothing.
void MgFileDropTarget::over() {
  if (phase_ != MgDragPhase::idle) {
    phase_ = MgDragPhase::update;
    return;
  }
  phase_ = MgDragPhase::enter;
  if (handlers_.entered) handlers_.entered();
}

void MgFileDropTarget::leave() {
  if (phase_ == MgDragPhase::idle) return;
  // The phase is reset before the callback, so a handler that reads phase() sees idle.
  phase_ = MgDragPhase::idle;
  if (handlers_.exited) handlers_.exited();
}

// The lambda captures nothing and takes what it needs as parameters: those are kept in the
// coroutine frame, whereas captures would die with the temporary closure at the first suspension.
// The QPointer notices if this object is deleted during the wait.
void MgFileDropTarget::deliver(QStringList paths, QPointF position) {
  // The drop is over once it is reported; the folder test comes after.
  [](QPointer<MgFileDropTarget> self, QStringList paths, QPointF position) -> QCoro::Task<> {
    auto kinds = [paths = std::move(paths)] {
      std::vector<MgDroppedFile> out;
      out.reserve(std::size_t(paths.size()));
      for (const QString& path : paths) out.push_back({path, QFileInfo(path).isDir()});
      return out;
    };
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    auto finding = core::runIn(QThreadPool::globalInstance(), std::move(kinds));
    std::vector<MgDroppedFile> files = co_await std::move(finding);
    if (!self || !self->widget_ || !self->handlers_.dropped) co_return;
    self->handlers_.dropped(std::move(files), position);
  }(this, std::move(paths), position);
}

}  // namespace vellora::kit
