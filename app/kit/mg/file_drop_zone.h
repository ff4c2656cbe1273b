#pragma once

#include "app/kit/mg/dropped_file.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vellora::kit {

class MgFileDropTarget;

// The window's main area as a target for files and folders dragged in from the file manager.
// While a drag hovers it lays over its child, letting the pointer through, the drop outline
// (accent dashes on the selection fill) with the hint centred on a panel card (radius 8, the
// kit's drop shadow, padding 12/8, title 14). A drop hands the dropped entries and the drop
// position (in the zone) to `onDrop`; a drop that leaves no entry calls nothing. Announced with
// the kit's drop-zone message. Takes the child. UI thread only.
class MgFileDropZone : public QWidget {
  Q_OBJECT

 public:
  using OnDrop = std::function<void(std::vector<MgDroppedFile> files, QPointF position)>;

  MgFileDropZone(QWidget* child, QString hint, OnDrop onDrop, QWidget* parent = nullptr);

  bool isDragging() const { return dragging_; }
  // Drags set it; a preview may too.
  void setDragging(bool dragging);
  QWidget* child() const { return child_; }
  // The outline and hint; shown only while dragging.
  QWidget* overlay() const { return overlay_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_;
  QWidget* overlay_;
  OnDrop onDrop_;
  bool dragging_ = false;
};

}  // namespace vellora::kit
