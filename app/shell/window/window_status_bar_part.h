#pragma once

#include "app/core/stream.h"
#include "app/shell/window/window_collaborators.h"
#include "app/shell/window/window_inspector_part.h"
#include "app/views/inspector/library_status_bar.h"
#include "app/views/inspector/status_bar_content.h"

#include <QPointer>

#include <memory>

namespace vellora::shell {

class LibraryWindow;

// The window's status bar: a LibraryStatusBar given a StatusBarContent on every refresh (the
// window's builds and selection changes) and on every change of the library's scan progress.
// The selection's size is measured by a StatusBarSelectionSize over the sources' library (none
// without one). Its widget goes with the window's controls.
class WindowStatusBarPart final : public WindowPart {
 public:
  WindowStatusBarPart(LibraryWindow& window, WindowInspectorSources sources);
  ~WindowStatusBarPart() override;
  QWidget* widget() override;
  void refresh() override;
  views::LibraryStatusBar* bar() const { return bar_; }

 private:
  LibraryWindow& window_;
  QPointer<views::LibraryStatusBar> bar_;
  std::unique_ptr<views::StatusBarSelectionSize> selectionSize_;
  core::Subscription scanSubscription_;
  core::Subscription speedSubscription_;
};

}  // namespace vellora::shell
