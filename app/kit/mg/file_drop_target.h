#pragma once

#include "app/kit/mg/dropped_file.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <vector>

class QMimeData;

namespace vellora::kit {

// The local paths among dropped URLs, in order: URLs that are not local files, and paths with a
// ".." segment, are left out, never handed on.
QStringList localDropPaths(const QList<QUrl>& urls);

// Where a drag of files over the target stands: none over it (idle), just entered (enter), or
// moved over it since (update).
enum class MgDragPhase { idle, enter, update };

// Drags of files from the system's file manager over a widget (Qt drag and drop with
// text/uri-list): reports the drag entering and leaving, and a drop with its files and folders
// and its position in the widget. A drop ends the drag: it is reported as an exit at once and as
// a drop once its entries are known. Whether each entry is a folder is asked of the file system on
// a pool thread, so a slow or hung mount never holds the window; the drop is reported once that
// is known, and not at all when the widget went meanwhile. The target follows the drag's phase:
// entry is reported only from idle and exit only after an entry, so a stray leave or a repeated
// enter reports nothing. Installs itself on the widget (its parent) and turns on its drops. UI
// thread only.
class MgFileDropTarget : public QObject {
  Q_OBJECT

 public:
  struct Handlers {
    std::function<void()> entered;
    std::function<void()> exited;
    std::function<void(std::vector<MgDroppedFile> files, QPointF position)> dropped;
  };

  MgFileDropTarget(QWidget* widget, Handlers handlers);

  MgDragPhase phase() const { return phase_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void deliver(QStringList paths, QPointF position);
  // Over the widget: entry from idle, an update after it.
  void over();
  // The drag left or ended: exit when it had entered.
  void leave();

  QPointer<QWidget> widget_;
  Handlers handlers_;
  MgDragPhase phase_ = MgDragPhase::idle;
};

}  // namespace vellora::kit
