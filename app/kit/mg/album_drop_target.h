#pragma once

#include <QWidget>

#include <functional>

class QMimeData;

namespace vellora::kit {

// Wraps the sidebar's add-album button as a target for items dragged from the media grid: only
// drags carrying the grid's item type are taken; while one hovers, the box behind the child
// (radius 6) gets a 2 px accent border; a drop hands the drag data to `onDrop`, which reads the
// items from it (the grid works them out only then). The child keeps its own pointer handling.
// Takes the child. UI thread only.
class AlbumDropTarget : public QWidget {
  Q_OBJECT

 public:
  // The MIME type of dragged grid items.
  static constexpr const char* kItemsMimeType = "application/x-vellora-media-items";

  AlbumDropTarget(QWidget* child, std::function<void(const QMimeData& items)> onDrop,
                  QWidget* parent = nullptr);

  bool isHovered() const { return hovered_; }
  // Drags set it; a preview may too.
  void setHovered(bool hovered);
  QWidget* child() const { return child_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* child_;
  std::function<void(const QMimeData&)> onDrop_;
  bool hovered_ = false;
};

}  // namespace vellora::kit
