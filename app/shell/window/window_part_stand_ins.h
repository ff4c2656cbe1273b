#pragma once

#include "app/shell/window/window_collaborators.h"

#include <QPointer>
#include <QWidget>

// The window's own placeholder for the viewer, until the real part is plugged into
// LibraryWindowParts: it shows the least that keeps the window usable.

namespace vellora::shell {

class LibraryWindow;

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

}  // namespace vellora::shell
