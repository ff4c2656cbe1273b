#pragma once

#include "app/core/value.h"
#include "app/shell/window/main_layout_geometry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

namespace vellora::kit {
class TimerScheduler;
}

namespace vellora::shell {

// What the window layout hands the main layout: the stored pane widths (logical pixels) and
// the pane visibility settings.
struct MainLayoutValues {
  double sidebarWidth = kSidebarMinWidth;
  double inspectorWidth = kInspectorMinWidth;
  bool sidebarVisible = true;
  bool inspectorVisible = true;

  auto fields() const {
    return std::tie(sidebarWidth, inspectorWidth, sidebarVisible, inspectorVisible);
  }
  VELLORA_VALUE(MainLayoutValues)
};

// The window layout's four setters: the only way the main layout changes what is stored.
struct MainLayoutSetters {
  std::function<void(double)> setSidebarWidth;
  std::function<void(double)> setInspectorWidth;
  std::function<void(bool)> setSidebarVisible;
  std::function<void(bool)> setInspectorVisible;
};

enum class MainLayoutPane { sidebar, inspector };

class PanelAnimation;

// The state behind the main layout: one animation per side pane (0 hidden .. 1 shown, over the
// kit's panel duration, 180 ms unless set, instant when that is 0 or motion is reduced, a
// reversal starting from where the pane stands and taking the whole duration), the width
// being dragged for each pane (kept until the window hands a different width), the drag under
// way, and whether the last pass was wide (at least 1100 px; the inspector shows only then,
// its setting untouched). changed() asks for a new layout pass: every animation tick and every
// dragged width. UI thread only.
class MainLayoutState : public QObject {
  Q_OBJECT

 public:
  // `motionContext` is asked for the panel duration (0 under reduced motion); it may be null.
  // The animations step on `timers` (null: real frame timers).
  MainLayoutState(MainLayoutValues values, MainLayoutSetters setters,
                  QWidget* motionContext = nullptr, QObject* parent = nullptr,
                  kit::TimerScheduler* timers = nullptr);

  const MainLayoutValues& values() const { return values_; }
  // The window hands new values: a changed width drops that pane's dragged width, then the
  // sidebar animates toward its visibility and, only while it fits, the inspector toward its.
  void setValues(MainLayoutValues values);

  // One layout pass for the available width. Updates the wide flag; when it flips, the
  // inspector animates toward (visible and wide) once the current pass is over.
  MainLayoutGeometry layoutPass(double available);
  const MainLayoutGeometry& lastGeometry() const { return last_; }

  // Moves the pane's animation toward 1 (shown) or 0 (hidden) over the panel duration; nothing
  // when it rests there or is on its way there already.
  void animatePane(MainLayoutPane pane, bool shown);

  // A drag of the pane's divider, in the handle's horizontal pixels.
  void beginDrag(MainLayoutPane pane);
  void dragBy(MainLayoutPane pane, double dx);
  void endDrag(MainLayoutPane pane);

  double animationValue(MainLayoutPane pane) const;
  bool isAnimating(MainLayoutPane pane) const;
  std::optional<double> pendingWidth(MainLayoutPane pane) const;
  bool isWide() const { return wide_; }

 signals:
  void changed();

 private:
  struct PaneState {
    PanelAnimation* animation = nullptr;
    std::optional<double> pending;
  };
  PaneState& pane(MainLayoutPane which);
  const PaneState& pane(MainLayoutPane which) const;
  bool inspectorShouldShow() const { return values_.inspectorVisible && wide_; }

  MainLayoutValues values_;
  MainLayoutSetters setters_;
  QPointer<QWidget> motionContext_;
  PaneState sidebar_;
  PaneState inspector_;
  bool wide_ = true;
  MainLayoutGeometry last_;

  double dragStartWidth_ = 0;
  double dragDelta_ = 0;
  bool collapsedByDrag_ = false;
};

}  // namespace vellora::shell
