#pragma once

#include "app/shell/window/window_collaborators.h"

#include <QPointer>
#include <QWidget>

// The window's own placeholders for the parts other screens supply (the sidebar widget and the
// menu bar with its key bindings, the viewer). Each shows the least that keeps the window usable
// until the real part is plugged into LibraryWindowParts.

namespace vellora::kit {
class MgStatusBar;
class MgStyledLabel;
}  // namespace vellora::kit

namespace vellora::shell {

class LibraryWindow;

// An empty pane in the panel colour.
class SidebarPlaceholder final : public WindowPart {
 public:
  explicit SidebarPlaceholder(LibraryWindow& window);
  ~SidebarPlaceholder() override;
  QWidget* widget() override { return widget_; }

 private:
  QPointer<QWidget> widget_;
};

// The open item's name on the window background; Escape closes it.
class ViewerPlaceholder final : public WindowViewerPart {
 public:
  ViewerPlaceholder(LibraryWindow& window, QWidget* parent);
  ~ViewerPlaceholder() override;
  QWidget* widget() override;
  void show(const views::SectionItems& items, int index) override;

 private:
  QPointer<QWidget> widget_;
};

// A few of the window's key bindings (add folder, quit, select all, zoom, the two panes) until
// the menu bar and its bindings are plugged in.
void installPlaceholderBindings(LibraryWindow& window);

}  // namespace vellora::shell
