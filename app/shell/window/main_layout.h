#pragma once

#include "app/shell/window/main_layout_state.h"

#include <QWidget>

namespace vellora::kit {
class MgCollapsiblePane;
class MgResizeHandle;
class TimerScheduler;
}  // namespace vellora::kit

namespace vellora::shell {

// The library window's three panes side by side: the sidebar, the content column and the
// inspector, stretched to the full height. Side panes slide in and out (MgCollapsiblePane),
// are separated from the content by 1-pixel dividers while they show, give up width so that
// the content keeps 480 px, and can be resized or closed by dragging an 8-pixel handle over
// their divider, present only while the pane is fully open. Closed panes take no input. The
// widths and visibilities come from the window layout through setValues; the layout changes
// them only through the setters. UI thread only.
class MainLayout : public QWidget {
  Q_OBJECT

 public:
  // Takes the three views. The pane animations step on `timers` (null: real frame timers).
  MainLayout(QWidget* sidebar, QWidget* content, QWidget* inspector, MainLayoutValues values,
             MainLayoutSetters setters, QWidget* parent = nullptr,
             kit::TimerScheduler* timers = nullptr);

  MainLayoutState& state() { return *state_; }
  void setValues(MainLayoutValues values) { state_->setValues(values); }

  kit::MgCollapsiblePane* sidebarPane() const { return sidebarPane_; }
  kit::MgCollapsiblePane* inspectorPane() const { return inspectorPane_; }
  QWidget* content() const { return content_; }
  // The handles; hidden while their pane is not fully open.
  kit::MgResizeHandle* sidebarHandle() const { return sidebarHandle_; }
  kit::MgResizeHandle* inspectorHandle() const { return inspectorHandle_; }
  // The dividers; hidden while their pane is closed.
  QWidget* sidebarDivider() const { return sidebarDivider_; }
  QWidget* inspectorDivider() const { return inspectorDivider_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  kit::MgResizeHandle* makeHandle(MainLayoutPane pane);

  MainLayoutState* state_;
  kit::MgCollapsiblePane* sidebarPane_;
  kit::MgCollapsiblePane* inspectorPane_;
  QWidget* content_;
  QWidget* sidebarDivider_;
  QWidget* inspectorDivider_;
  kit::MgResizeHandle* sidebarHandle_;
  kit::MgResizeHandle* inspectorHandle_;
};

}  // namespace vellora::shell
