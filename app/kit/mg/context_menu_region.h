#pragma once

#include "app/kit/mg/menu_entries.h"

#include <QPoint>
#include <QWidget>

#include <vector>

namespace vellora::kit {

// Gives a child a context menu reachable by a context click, Shift+F10 or the Menu key.
//
// Qt hands a press to the deepest widget first, so a region watches the presses meant for its
// children through one application-wide filter, which lets them through: a context click is
// answered by the innermost region above the pressed widget, unless a kit control with its own
// context menu (MgInteractive) is nearer, and never twice for one press (claimContextPress).
// A region with no entries still claims the press but opens nothing. Keys that the focused
// child leaves unhandled bubble up to the region, which opens the menu at its centre.
// UI thread only.
class MgContextMenuRegion : public QWidget {
  Q_OBJECT

 public:
  MgContextMenuRegion(std::vector<AppMenuEntry> items, QWidget* child, QWidget* parent = nullptr);

  void setItems(std::vector<AppMenuEntry> items) { items_ = std::move(items); }
  const std::vector<AppMenuEntry>& items() const { return items_; }
  QWidget* child() const { return child_; }

  // Opens the menu at a global position; nothing happens without entries.
  void openAt(QPoint globalPosition);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<AppMenuEntry> items_;
  QWidget* child_;
};

}  // namespace vellora::kit
