#pragma once

#include "app/kit/mg/inline_editable.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/zoom_control.h"
#include "app/shell/window/window_frame.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::kit {
class MgWindowControl;
}  // namespace vellora::kit

namespace vellora::shell {

// What the toolbar shows: its leading gap and toggle, the title (an album's is editable) and
// the trailing controls. A plain value; the toolbar makes its controls again only when the
// set of controls changes, and updates texts and states in place otherwise.
struct WindowToolbarModel {
  bool leadingGap = false;
  bool sidebarVisible = true;
  QString title;
  bool albumTitle = false;
  std::optional<QString> albumCount;
  std::vector<ToolbarControl> trailing;
  int zoomStep = 2;

  bool operator==(const WindowToolbarModel&) const = default;
};

// The toolbar's callbacks: one per control key, the zoom setter and the album rename.
struct WindowToolbarActions {
  std::function<void()> toggleSidebar;
  std::function<void(const QString& key, QWidget* button)> pressed;
  std::function<void(int)> setZoomStep;
  std::function<void(const QString&)> renameAlbum;
};

// The window's header bar inside the drag area that moves the window. UI thread only.
class WindowToolbar : public QWidget {
  Q_OBJECT

 public:
  WindowToolbar(kit::MgWindowControl* windowControl, WindowToolbarActions actions,
                QWidget* parent = nullptr);
  ~WindowToolbar() override;

  void setModel(const WindowToolbarModel& model);
  const WindowToolbarModel& model() const { return model_; }
  // The control with that key, if shown ("window-section-title" included).
  QWidget* control(const QString& key) const;
  kit::MgZoomControl* zoomControl() const { return zoom_; }
  kit::MgInlineEditable* albumTitleEditor() const { return albumEditor_; }
  // Starts renaming in the title; false when the title is not an album's.
  bool startTitleEditor();

 private:
  void rebuildBar();
  void updateInPlace();

  kit::MgWindowControl* windowControl_;
  WindowToolbarActions actions_;
  WindowToolbarModel model_;
  bool built_ = false;
  QWidget* area_ = nullptr;
  QHash<QString, QPointer<QWidget>> controls_;
  QPointer<kit::MgStyledLabel> title_;
  QPointer<kit::MgInlineEditable> albumEditor_;
  QPointer<kit::MgStyledLabel> albumCount_;
  QPointer<kit::MgZoomControl> zoom_;
};

}  // namespace vellora::shell
