#include "app/shell/window/main_layout_state.h"

#include "app/kit/qf/motion.h"
#include "app/shell/window/panel_animation.h"

#include <QTimer>

#include <algorithm>

namespace vellora::shell {

namespace {

double minWidth(MainLayoutPane pane) {
  return pane == MainLayoutPane::sidebar ? kSidebarMinWidth : kInspectorMinWidth;
}
double maxWidth(MainLayoutPane pane) {
  return pane == MainLayoutPane::sidebar ? kSidebarMaxWidth : kInspectorMaxWidth;
}

}  // namespace

MainLayoutState::MainLayoutState(MainLayoutValues values, MainLayoutSetters setters,
                                 QWidget* motionContext, QObject* parent,
                                 kit::TimerScheduler* timers)
    : QObject(parent),
      values_(values),
      setters_(std::move(setters)),
      motionContext_(motionContext) {
  // Each animation starts at the pane's setting; the inspector's at its setting alone, the
  // first pass decides whether the window is wide enough.
  kit::TimerScheduler& frames = timers ? *timers : PanelAnimation::defaultTimers();
  sidebar_.animation = new PanelAnimation(frames, values_.sidebarVisible ? 1 : 0, this);
  inspector_.animation = new PanelAnimation(frames, values_.inspectorVisible ? 1 : 0, this);
  for (PanelAnimation* animation : {sidebar_.animation, inspector_.animation}) {
    connect(animation, &PanelAnimation::valueChanged, this, &MainLayoutState::changed);
  }
}

MainLayoutState::PaneState& MainLayoutState::pane(MainLayoutPane which) {
  return which == MainLayoutPane::sidebar ? sidebar_ : inspector_;
}
const MainLayoutState::PaneState& MainLayoutState::pane(MainLayoutPane which) const {
  return which == MainLayoutPane::sidebar ? sidebar_ : inspector_;
}

double MainLayoutState::animationValue(MainLayoutPane which) const {
  return pane(which).animation->value();
}

bool MainLayoutState::isAnimating(MainLayoutPane which) const {
  return pane(which).animation->isRunning();
}

std::optional<double> MainLayoutState::pendingWidth(MainLayoutPane which) const {
  return pane(which).pending;
}

void MainLayoutState::setValues(MainLayoutValues values) {
  if (values.sidebarWidth != values_.sidebarWidth) sidebar_.pending.reset();
  if (values.inspectorWidth != values_.inspectorWidth) inspector_.pending.reset();
  const bool changedValues = values != values_;
  values_ = values;
  animatePane(MainLayoutPane::sidebar, values_.sidebarVisible);
  // A window too narrow for the inspector keeps it out; the layout pass drives it again once
  // the window is wide enough.
  if (wide_) animatePane(MainLayoutPane::inspector, values_.inspectorVisible);
  if (changedValues) emit changed();
}

void MainLayoutState::animatePane(MainLayoutPane which, bool shown) {
  PanelAnimation* animation = pane(which).animation;
  // Every build of the window hands its values again: a slide under way is not restarted.
  if (animation->isRunning() && animation->target() == (shown ? 1 : 0)) return;
  // The value runs linearly in time; the layout pass puts it through the pane curve, so a
  // reversal midway starts from where the pane stands.
  animation->animateVisibility(shown, kit::QfMotion::panelDuration(motionContext_));
}

MainLayoutGeometry MainLayoutState::layoutPass(double available) {
  const bool wide = available >= kWideLayoutWidth;
  if (wide != wide_) {
    wide_ = wide;
    // Not during the pass itself: the animation's first step would ask for another pass.
    QTimer::singleShot(0, this,
                       [this] { animatePane(MainLayoutPane::inspector, inspectorShouldShow()); });
  }
  const double sidebarWidth = sidebar_.pending.value_or(values_.sidebarWidth);
  const double inspectorWidth = inspector_.pending.value_or(values_.inspectorWidth);
  last_ = layoutMainPanes(available, sidebarWidth, inspectorWidth, sidebar_.animation->value(),
                          inspector_.animation->value());
  return last_;
}

void MainLayoutState::beginDrag(MainLayoutPane which) {
  dragStartWidth_ = which == MainLayoutPane::sidebar ? last_.sidebarWidth : last_.inspectorWidth;
  dragDelta_ = 0;
  collapsedByDrag_ = false;
}

void MainLayoutState::dragBy(MainLayoutPane which, double dx) {
  if (collapsedByDrag_) return;
  // The inspector's divider is on its left: moving left widens it.
  dragDelta_ += which == MainLayoutPane::inspector ? -dx : dx;
  const double wanted = dragStartWidth_ + dragDelta_;
  if (wanted >= minWidth(which) - kCollapseSlack) {
    pane(which).pending = std::clamp(wanted, minWidth(which), maxWidth(which));
    emit changed();
    return;
  }
  collapsedByDrag_ = true;
  const auto& setVisible =
      which == MainLayoutPane::sidebar ? setters_.setSidebarVisible : setters_.setInspectorVisible;
  if (setVisible) setVisible(false);
}

void MainLayoutState::endDrag(MainLayoutPane which) {
  if (collapsedByDrag_) return;
  const std::optional<double> pending = pane(which).pending;
  if (!pending) return;
  const auto& setWidth =
      which == MainLayoutPane::sidebar ? setters_.setSidebarWidth : setters_.setInspectorWidth;
  if (setWidth) setWidth(*pending);
}

}  // namespace vellora::shell
