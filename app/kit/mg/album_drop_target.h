#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace vellora::kit {

// Wraps the sidebar's add-album button as a target for items dragged from the media grid: only
// drags carrying a MediaDragPayload are taken; while one hovers, the box behind the child
// (radius 6) gets a 2 px accent border; a drop hands the dragged item keys to `onDrop`. The child
// keeps its own pointer handling. Takes the child. UI thread only.
class AlbumDropTarget : public QWidget {
  Q_OBJECT

 public:
  AlbumDropTarget(QWidget* child, std::function<void(QStringList itemKeys)> onDrop,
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
  std::function<void(QStringList)> onDrop_;
  bool hovered_ = false;
};

}  // namespace vellora::kit
