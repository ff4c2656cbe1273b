#pragma once

#include "app/shell/app_root.h"
#include "app/shell/window/window_collaborators.h"
#include "app/views/inspector/inspector_panel.h"

#include <QPointer>

namespace vellora::views {
class CloudMediaRecords;
class InspectorLibrary;
}  // namespace vellora::views

namespace vellora::shell {

class LibraryWindow;

// What the inspector and the status bar read besides the window: the library index (none:
// no item info and no sizes), the cloud records (none: no cloud sizes) and the app settings
// (none: the default hour format). Each must outlive the window.
struct WindowInspectorSources {
  views::InspectorLibrary* library = nullptr;
  const views::CloudMediaRecords* cloudRecords = nullptr;
  AppSettingsController* settings = nullptr;
};

// The inspector's inputs for the window's current state: the one target item, or the
// selected keys, with the section's title, count and scope, and the window's actions.
views::InspectorInputs windowInspectorInputs(LibraryWindow& window,
                                             const WindowInspectorSources& sources);

// The body of the window's "Info" panel: an InspectorPanel given the window's inputs on every
// refresh while the panel is shown. Its widget goes with the window's controls.
class WindowInspectorPart final : public WindowPart {
 public:
  WindowInspectorPart(LibraryWindow& window, WindowInspectorSources sources);
  ~WindowInspectorPart() override;
  QWidget* widget() override;
  void refresh() override;
  views::InspectorPanel* panel() const { return panel_; }

 private:
  LibraryWindow& window_;
  WindowInspectorSources sources_;
  QPointer<views::InspectorPanel> panel_;
};

// Makes the window's inspector body and status bar the real ones over `sources`.
void useInspectorParts(LibraryWindowParts& parts, WindowInspectorSources sources);

}  // namespace vellora::shell
