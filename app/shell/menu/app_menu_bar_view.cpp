/*
 * Shows the window's menus either through a platform menu bar or as a painted strip of buttons
 * above the content; the constructor chooses once, and native_ records the choice. The strip's
 * buttons hold no entries of their own but ask the view for those at their index when pressed, so
 * setModel() can swap the model under buttons that stay. When the titles or the system fonts
 * change, buildBar() replaces the whole strip and closes a menu left open on the old one.
 */
#include "app/shell/menu/app_menu_bar_view.h"

#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/system_fonts.h"
#include "app/kit/qf/text_style.h"
#include "app/kit/qf/typography.h"
#include "app/shell/menu/native_menu.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vellora::shell {

namespace {

constexpr int kButtonPaddingX = 10;
constexpr int kButtonHeight = 24;
constexpr int kBarPaddingX = 6;
constexpr double kButtonRadius = 6;

kit::QfTextStyle buttonTextStyle(const QWidget* widget) {
  return kit::QfTypography::style(widget, 13);
}

// The in-window bar: background fill and the divider line at the bottom.
class MenuBarStrip : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const kit::QfPalette& palette = kit::QfPalette::of(this);
    painter.fillRect(rect(), palette.background().toQColor());
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette.divider().toQColor());
  }
};

// Whether the desktop shows a platform menu bar for this window: Apple platforms only, and
// only where Qt finds one.
bool platformMenuBarAvailable(QWidget* window) {
  // Only a QMenuBar instance can answer this, so a temporary one is asked; it leaves the window's
  // children again on return.
  QMenuBar probe(window);
  probe.setNativeMenuBar(true);
  return probe.isNativeMenuBar();
}

}  // namespace

AppMenuBarButton::AppMenuBarButton(QString title,
                                   std::function<std::vector<kit::AppMenuEntry>()> entries,
                                   QWidget* parent)
    : MgInteractive(parent),
      title_(std::move(title)),
      entries_(std::move(entries)),
      fill_(new kit::MgStateFill(this)) {
  setButton(true);
  setSemanticsLabel(title_);
  setOnPress([this] { openMenu(); });
  // Fixed in both directions, so the row keeps each button at its sizeHint() and the stretch at
  // the end takes the spare width.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// An open menu ends with its button. The coroutine in openMenu() holds a guarded pointer, so it
// may resume after the button is gone.
AppMenuBarButton::~AppMenuBarButton() {
  closeMenu();
}

kit::MgMenuPanel* AppMenuBarButton::openPanel() const {
  return panel_;
}

void AppMenuBarButton::closeMenu() {
  if (panel_) panel_->finish();
}

void AppMenuBarButton::openMenu() {
  // A second press while the menu is open does nothing. The pointer clears itself when the panel
  // is deleted; isFinished() covers a panel that has finished but still exists.
  if (panel_ && !panel_->isFinished()) return;
  QPointer<AppMenuBarButton> self(this);
  const QPoint below = mapToGlobal(QPoint(0, height() + 2));
  setSelected(true);
  // Everything the coroutine needs is passed as a parameter and so copied into its frame; captures
  // would die with this temporary lambda at the first suspension. The task is not awaited: QCoro
  // starts it at once and lets it run on after the task object is dropped.
  auto showing = [](QPointer<AppMenuBarButton> self, std::vector<kit::AppMenuEntry> entries,
                    QPoint at) -> QCoro::Task<> {
    kit::MgContextMenu::Options options;
    // Records the root panel, which is what lets closeMenu() and openPanel() reach it.
    options.prepare = [self](kit::MgMenuPanel& panel) {
      if (self) self->panel_ = &panel;
    };
    auto opened = kit::MgContextMenu::show(self, std::move(entries), at, std::move(options));
    co_await std::move(opened);
    // The menu may outlast the button, hence the check before the selected look is dropped.
    if (self) self->setSelected(false);
  }(self, entries_(), below);
  Q_UNUSED(showing);
}

QSize AppMenuBarButton::sizeHint() const {
  // Rounded up so that a fractional text width is not cut: an advance of 31.2 gives 32 + 2 * 10 =
  // 52 px.
  const QFontMetricsF metrics(buttonTextStyle(this).toFont());
  return QSize(int(std::ceil(metrics.horizontalAdvance(title_))) + 2 * kButtonPaddingX,
               kButtonHeight);
}

void AppMenuBarButton::onStatesChanged(kit::MgStates states) {
  const kit::MgStates shown = kit::MgFills::shown(states);
  kit::QfColor target;
  // The order sets the priority: pressed wins over selected, selected over hovered. With none of
  // them the target stays the default colour. Focus has no fill; paintEvent() draws it as a ring.
  if (shown & kit::MgState::pressed) {
    target = kit::MgFills::pressed(this);
  } else if (shown & kit::MgState::selected) {
    target = kit::MgFills::hover(this);
  } else if (shown & kit::MgState::hovered) {
    target = kit::MgFills::hover(this);
  }
  fill_->moveTo(target);
  MgInteractive::onStatesChanged(states);
}

void AppMenuBarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const kit::QfColor fill = fill_->painted(kit::QfColor{});
  if (fill.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);
  }
  kit::drawStyledText(painter, box, title_, buttonTextStyle(this), Qt::AlignCenter);
  if (states() & kit::MgState::focused) {
    kit::focusRingDecoration(this, kit::QfCornerRadii::all(kButtonRadius)).paint(painter, box);
  }
}

AppMenuBarView::AppMenuBarView(std::vector<kit::AppMenu> model, QWidget* child, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), child_(child), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  const bool apple = kit::isAppleTarget(kit::targetPlatformOf(this));
  if (apple && platformMenuBarAvailable(this)) {
    native_ = new QMenuBar(this);
    native_->setNativeMenuBar(true);
    fillNative();
  } else {
    buildBar();
    // The bar is built afresh on every change of the system fonts (an open menu closes).
    fonts_ = new kit::SystemFontListener([this] { buildBar(); }, this);
  }
  // The content has the column's only stretch, so it takes the height the strip leaves.
  if (child_) column_->addWidget(child_, 1);
}

AppMenuBarView::~AppMenuBarView() {
  // The listener's callback runs buildBar(). Left to QWidget's destructor, it would outlive model_
  // and builtTitles_, which are destroyed before the child objects.
  delete fonts_;
}

int AppMenuBarView::fontGeneration() const {
  return fonts_ ? fonts_->rebuilds() : 0;
}

void AppMenuBarView::setModel(std::vector<kit::AppMenu> model) {
  model_ = std::move(model);
  if (native_) {
    fillNative();
  } else if (titles() != builtTitles_) {
    buildBar();
  }
}

std::vector<AppMenuBarButton*> AppMenuBarView::buttons() const {
  std::vector<AppMenuBarButton*> found;
  if (!bar_) return found;
  // The children also include the row layout, so the cast picks out the buttons.
  for (QObject* object : bar_->children()) {
    if (auto* button = qobject_cast<AppMenuBarButton*>(object)) found.push_back(button);
  }
  return found;
}

std::vector<QString> AppMenuBarView::titles() const {
  std::vector<QString> titles;
  for (const kit::AppMenu& menu : model_) titles.push_back(menu.label);
  return titles;
}

void AppMenuBarView::fillNative() {
  fillMenuBar(*native_, nativeMenuBar(model_, qtProvidesMenuItem));
}

void AppMenuBarView::buildBar() {
  QWidget* old = bar_;
  bar_ = new MenuBarStrip(this);
  bar_->setObjectName(QStringLiteral("window-menu-bar"));
  bar_->setFixedHeight(kBarHeight);
  auto* row = new QHBoxLayout(bar_);
  // 32 - 3 - 4 leaves 25 px for the 24 px buttons and keeps them off the divider in the last pixel
  // row.
  row->setContentsMargins(kBarPaddingX, 3, kBarPaddingX, 4);
  row->setSpacing(0);
  for (std::size_t index = 0; index < model_.size(); ++index) {
    QPointer<AppMenuBarView> self(this);
    // The entries are read when the menu opens, from the model of the latest build.
    auto* button = new AppMenuBarButton(model_[index].label, [self, index] {
      // A replaced button lives until the event loop deletes it and may hold an index that a
      // shorter model no longer has; it then gets an empty list.
      if (!self || index >= self->model_.size()) return std::vector<kit::AppMenuEntry>();
      return self->model_[index].entries;
    });
    // Adding to the row makes the strip the button's parent, which buttons() and the clean-up
    // below rely on.
    row->addWidget(button);
  }
  row->addStretch(1);
  builtTitles_ = titles();
  if (old) {
    column_->replaceWidget(old, bar_);
    for (QObject* object : old->children()) {
      if (auto* button = qobject_cast<AppMenuBarButton*>(object)) button->closeMenu();
    }
    // The old strip stays a child of the view until the event loop runs, so it is hidden now.
    // Deferred deletion also keeps its buttons alive if the rebuild was set off from one of their
    // handlers.
    old->hide();
    old->deleteLater();
  } else {
    column_->insertWidget(0, bar_);
  }
}

}  // namespace vellora::shell
