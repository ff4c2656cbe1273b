/*
 * Turns the geometry that MainLayoutState computes into widget positions. Each resize and each
 * changed() from the state ends in relayout(), which runs one layout pass for the current width
 * and places panes, dividers, content and handles from its result. Handle drags go the other way:
 * they only call the state, which answers with changed() or one of the setters.
 */
#include "app/shell/window/main_layout.h"

#include "app/kit/mg/collapsible_pane.h"
#include "app/kit/mg/resize_handle.h"
#include "app/kit/qf/palette.h"

#include <QPainter>
#include <QtMath>

namespace vellora::shell {

namespace {

// A 1-pixel line in the palette's divider colour.
class PaneDivider : public QWidget {
 public:
  explicit PaneDivider(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), kit::QfPalette::of(this).divider().toQColor());
  }
};

}  // namespace

// The header declares the state before the handles, so it is built first and their callbacks can
// rely on it. This widget is both its motion context and its QObject parent.
MainLayout::MainLayout(QWidget* sidebar, QWidget* content, QWidget* inspector,
                       MainLayoutValues values, MainLayoutSetters setters, QWidget* parent,
                       kit::TimerScheduler* timers)
    : QWidget(parent),
      state_(new MainLayoutState(values, std::move(setters), this, this, timers)),
      sidebarPane_(new kit::MgCollapsiblePane(sidebar, Qt::AlignRight, this)),
      inspectorPane_(new kit::MgCollapsiblePane(inspector, Qt::AlignLeft, this)),
      content_(content),
      sidebarDivider_(new PaneDivider(this)),
      inspectorDivider_(new PaneDivider(this)),
      sidebarHandle_(makeHandle(MainLayoutPane::sidebar)),
      inspectorHandle_(makeHandle(MainLayoutPane::inspector)) {
  content_->setParent(this);
  setAttribute(Qt::WA_NoSystemBackground, false);
  connect(state_, &MainLayoutState::changed, this, &MainLayout::relayout);
  relayout();
}

kit::MgResizeHandle* MainLayout::makeHandle(MainLayoutPane pane) {
  auto* handle = new kit::MgResizeHandle([this, pane] { state_->beginDrag(pane); },
                                         [this, pane](double dx) { state_->dragBy(pane, dx); },
                                         [this, pane] { state_->endDrag(pane); }, this);
  // Stays hidden until a layout pass reports the pane fully open.
  handle->hide();
  return handle;
}

void MainLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void MainLayout::relayout() {
  // More than a query: the pass also updates the wide flag and may schedule the inspector's slide,
  // so it runs once per relayout.
  const MainLayoutGeometry g = state_->layoutPass(width());
  const int h = height();
  const int w = width();

  // Edges are rounded once, so neighbours meet without gaps.
  const int sidebarRight = qRound(g.sidebarBox);
  // Measured from the right edge: at width 1200 with a 300.4 box the inspector starts at 900, its
  // divider at 899, and the content ends there.
  const int inspectorLeft = w - qRound(g.inspectorBox);
  const int contentLeft = sidebarRight + (g.sidebarDivider ? 1 : 0);
  const int contentRight = inspectorLeft - (g.inspectorDivider ? 1 : 0);

  sidebarPane_->setContentWidth(g.sidebarWidth);
  sidebarPane_->setCurrentWidth(g.sidebarBox);
  sidebarPane_->setGeometry(0, 0, sidebarRight, h);
  // Follows the animation value, not the rounded width, which can still be 0 when a slide has just
  // begun.
  sidebarPane_->setPaneVisible(state_->animationValue(MainLayoutPane::sidebar) > 0);
  sidebarPane_->setVisible(sidebarRight > 0);

  inspectorPane_->setContentWidth(g.inspectorWidth);
  inspectorPane_->setCurrentWidth(g.inspectorBox);
  inspectorPane_->setGeometry(inspectorLeft, 0, w - inspectorLeft, h);
  inspectorPane_->setPaneVisible(state_->animationValue(MainLayoutPane::inspector) > 0);
  inspectorPane_->setVisible(w - inspectorLeft > 0);

  sidebarDivider_->setGeometry(sidebarRight, 0, 1, h);
  sidebarDivider_->setVisible(g.sidebarDivider);
  inspectorDivider_->setGeometry(inspectorLeft - 1, 0, 1, h);
  inspectorDivider_->setVisible(g.inspectorDivider);

  // In a 300-pixel window with panes of 200 and 280, the right edge (19) falls left of the left
  // edge (201); the width is then 0, not negative.
  content_->setGeometry(contentLeft, 0, std::max(0, contentRight - contentLeft), h);

  const int handleWidth = static_cast<int>(kResizeHandleWidth);
  if (g.sidebarHandleLeft) {
    sidebarHandle_->setGeometry(qRound(*g.sidebarHandleLeft), 0, handleWidth, h);
    sidebarHandle_->raise();
  }
  // A handle that goes away mid-drag (the pane closed) ends its drag when hidden.
  sidebarHandle_->setVisible(g.sidebarHandleLeft.has_value());
  if (g.inspectorHandleRight) {
    // The stored distance runs to the handle's right side, so its own width comes off too: at
    // width 1200 and 296.5 the handle starts at 895, straddling the divider at 899.
    inspectorHandle_->setGeometry(w - qRound(*g.inspectorHandleRight) - handleWidth, 0, handleWidth,
                                  h);
    inspectorHandle_->raise();
  }
  inspectorHandle_->setVisible(g.inspectorHandleRight.has_value());
}

}  // namespace vellora::shell
