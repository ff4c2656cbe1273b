#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/kit/mg/overlay_layer.h"

#include <QPointer>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace vellora::kit {

class MgMenuRow;

// One level of a pop-up menu: a free overlay layer holding the rows of MgMenuItems::build in a
// column, drawn with the theme's menu style. Its reveal (setProgress) fades the panel in over
// the first third (alpha × min(3t, 1)), unrolls it downward (height × the unroll curve) and
// fades the rows in one after another. The panel takes the keys of its menu: Up and Down move
// the highlight over enabled rows, Enter and Space activate, Right and Left open and close
// submenus; the pointer highlights the row under it and hovering a submenu opens it.
class MgMenuPanel : public OverlayLayer {
  Q_OBJECT

 public:
  MgMenuPanel(QWidget* opener, const std::vector<AppMenuEntry>& entries,
              MgMenuPanel* parentPanel = nullptr);
  ~MgMenuPanel() override;

  const std::vector<MgMenuRow*>& rows() const { return rows_; }
  MgMenuPanel* parentPanel() const { return parentPanel_; }
  MgMenuPanel* openSubmenu() const { return submenu_; }
  int highlighted() const { return highlighted_; }

  // The reveal at t (1: fully drawn).
  void setProgress(double t);
  double progress() const { return progress_; }
  // Runs the reveal from 0 to 1 over `ms` (at once for 0).
  void animateIn(int ms);

  // The full size of the panel, before clipping by the reveal.
  QSize fullSize() const;
  // The panel's top-left corner in the host's root; the panel keeps inside the root.
  void setAnchor(std::function<QPoint(const QSize& space, const QSize& size)> anchor);

  // The least width of every item row (300 by default); the panel takes its new size.
  void setMinimumRowWidth(int width);

  void highlight(int index);
  void activate(int index);

  // Set by the menu: an item was activated (the menu closes, then runs it), or the menu must
  // close (Escape).
  std::function<void(const AppMenuItem&)> onItemActivated;
  std::function<void()> onCloseRequested;
  // Set by the menu: a submenu panel was opened (the menu tracks it for outside presses).
  std::function<void(MgMenuPanel*)> onSubmenuOpened;

  void relayout(const QSize& hostSize) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutRows();
  void moveHighlight(int direction);
  void openSubmenuAt(int index, bool focus);
  void closeSubmenu();

  std::vector<MgMenuRow*> rows_;
  QPointer<MgMenuPanel> parentPanel_;
  QPointer<MgMenuPanel> submenu_;
  int submenuRow_ = -1;
  int highlighted_ = -1;
  double progress_ = 1;
  QPointer<QVariantAnimation> animation_;
  std::function<QPoint(const QSize&, const QSize&)> anchor_;
};

}  // namespace vellora::kit
