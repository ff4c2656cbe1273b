/*
 * Accepts drags that carry the grid's item type and passes the dropped data to a callback. An
 * accepted enter turns the hover border on; a leave or a drop turns it off.
 */
#include "app/kit/mg/album_drop_target.h"

#include "app/kit/qf/palette.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

// Asks only whether the format is offered and does not read the data, so hovering does not make
// the source produce the items. Null data is refused.
bool albumDropTargetTakes(const QMimeData* data) {
  return data && data->hasFormat(QString::fromLatin1(AlbumDropTarget::kItemsMimeType));
}

}  // namespace

AlbumDropTarget::AlbumDropTarget(QWidget* child, std::function<void(const QMimeData&)> onDrop,
                                 QWidget* parent)
    : QWidget(parent), child_(child), onDrop_(std::move(onDrop)) {
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  // Room for the border, so that it never covers the child.
  layout->setContentsMargins(2, 2, 2, 2);
  if (child_) layout->addWidget(child_);
}

void AlbumDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  if (!albumDropTargetTakes(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setHovered(true);
}

void AlbumDropTarget::dragMoveEvent(QDragMoveEvent* event) {
  if (!albumDropTargetTakes(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void AlbumDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
  setHovered(false);
  QWidget::dragLeaveEvent(event);
}

void AlbumDropTarget::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the border has to be cleared here, before a refusal
  // can return early.
  setHovered(false);
  if (!albumDropTargetTakes(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The data belongs to the drag, so the callback must read what it needs before it returns.
  if (onDrop_) onDrop_(*event->mimeData());
}

void AlbumDropTarget::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  update();
}

void AlbumDropTarget::paintEvent(QPaintEvent*) {
  if (!hovered_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // With the 2 px pen centred on it, this inset of 1 px puts the border's straight sides exactly
  // on the layout's 2 px margin.
  box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  painter.strokePath(box, QPen(QfPalette::of(this).accent().toQColor(), 2));
}

}  // namespace vellora::kit
