/*
 * Shows one column of menu rows in a free overlay layer, reveals it in steps and drives it by
 * pointer and keys. Hover, click and key events all end in highlight, activate or openSubmenuAt. A
 * submenu is a further panel of the same class that gets copies of the three callbacks, so an item
 * activated at any depth reaches the same handler; the callbacks must therefore be set before a
 * submenu opens. Sizes run from the rows' size hints through fullSize into the placement function,
 * which is evaluated again at every relayout and reveal step.
 */
#include "app/kit/mg/menu_panel.h"

#include "app/kit/mg/menu_items.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/reveal_animation.h"
#include "app/kit/mg/reveal_curves.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_scope.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

// The theme's own popup menu style wins whole; without one, a style is put together from the
// palette. Both are returned by value, so the local fallback may go out of scope.
QfMenuTheme menuTheme(const QWidget* widget) {
  const QfThemeData* theme = QfThemeScope::themeOf(widget);
  if (theme && theme->popupMenu) return *theme->popupMenu;
  QfMenuTheme fallback;
  const QfPalette& palette = QfPalette::of(widget);
  fallback.fill = palette.menuFill();
  fallback.padding = QMarginsF(4, 4, 4, 4);
  fallback.radius = 8;
  fallback.borderColor = palette.text().withAlpha(0.14);
  fallback.borderWidth = 1;
  return fallback;
}

}  // namespace

MgMenuPanel::MgMenuPanel(QWidget* opener, const std::vector<AppMenuEntry>& entries,
                         MgMenuPanel* parentPanel)
    : OverlayLayer(Kind::free, opener), parentPanel_(parentPanel) {
  setObjectName(QStringLiteral("MgContextMenu"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  rows_ = MgMenuItems::build(opener, entries);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    MgMenuRow* row = rows_[i];
    row->setParent(this);
    // The panel keeps the key focus, since its keyPressEvent serves the whole column; a row that
    // took the focus would get the keys instead.
    row->setFocusPolicy(Qt::NoFocus);
    // Captured by value. The order of rows_ does not change after this loop, so the index stays
    // right for the life of the panel.
    const int index = static_cast<int>(i);
    row->onHover = [this, index] {
      highlight(index);
      if (dynamic_cast<MgSubmenuRow*>(rows_[static_cast<std::size_t>(index)])) {
        // Hovering opens the submenu without giving it the focus, so the arrow keys still move in
        // this panel.
        openSubmenuAt(index, false);
      } else {
        closeSubmenu();
      }
    };
    row->onActivate = [this, index] { activate(index); };
  }
  layoutRows();
}

MgMenuPanel::~MgMenuPanel() {
  // An inserted submenu is a child of the root, not of this panel, so it would stay on screen if
  // it were not finished here.
  if (submenu_) submenu_->finish();
}

// The widest row sets the width and the heights add up. Rows of 120×30 and 150×30 with a padding
// of 4 on each side give 158×68; without rows only the padding is left.
QSize MgMenuPanel::fullSize() const {
  const QMarginsF padding = menuTheme(this).padding;
  int width = 0;
  int height = 0;
  for (const MgMenuRow* row : rows_) {
    width = std::max(width, row->sizeHint().width());
    height += row->sizeHint().height();
  }
  return QSize(width + static_cast<int>(padding.left() + padding.right()),
               height + static_cast<int>(padding.top() + padding.bottom()));
}

void MgMenuPanel::layoutRows() {
  // Rows keep their full place while the panel unrolls: the panel's box clips them.
  const QMarginsF padding = menuTheme(this).padding;
  const int width = fullSize().width() - static_cast<int>(padding.left() + padding.right());
  int y = static_cast<int>(padding.top());
  for (MgMenuRow* row : rows_) {
    const int h = row->sizeHint().height();
    row->setGeometry(static_cast<int>(padding.left()), y, width, h);
    y += h;
  }
}

void MgMenuPanel::resizeEvent(QResizeEvent* event) {
  OverlayLayer::resizeEvent(event);
  layoutRows();
}

void MgMenuPanel::setAnchor(std::function<QPoint(const QSize&, const QSize&)> anchor) {
  anchor_ = std::move(anchor);
  setPlacement([this](const QSize& space) {
    const QSize full = fullSize();
    QPoint at = anchor_ ? anchor_(space, full) : pos();
    // Kept inside the window.
    at.setX(std::clamp(at.x(), 0, std::max(0, space.width() - full.width())));
    // The full height is used even while little of the panel shows, so its corner does not move
    // during the reveal. With a space of 600, a panel of 250 and an anchor at 500, y becomes 350.
    // For a panel taller than the space, the inner max makes the upper bound 0, which keeps the
    // clamp range valid and shows the top.
    at.setY(std::clamp(at.y(), 0, std::max(0, space.height() - full.height())));
    // A full height of 240 at a curve value of 0.5 shows 120. At progress 1 the exact height is
    // taken, whatever the curve returns.
    const int visible = static_cast<int>(std::ceil(full.height() * unrollCurve(progress_)));
    return QRect(at, QSize(full.width(), progress_ >= 1 ? full.height() : visible));
  });
}

void MgMenuPanel::relayout(const QSize& hostSize) {
  OverlayLayer::relayout(hostSize);
  // Setting an unchanged size sends no resize event, so the rows are laid out here too.
  layoutRows();
}

void MgMenuPanel::setProgress(double t) {
  progress_ = std::clamp(t, 0.0, 1.0);
  const int count = static_cast<int>(rows_.size());
  for (int i = 0; i < count; ++i) {
    MgMenuRow* row = rows_[static_cast<std::size_t>(i)];
    if (progress_ >= 1) {
      // Qt deletes a widget's old effect when it is replaced, so finished rows paint directly
      // again.
      row->setGraphicsEffect(nullptr);
      continue;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(row);
      row->setGraphicsEffect(effect);
    }
    effect->setOpacity(menuEntryOpacity(i, count, progress_));
  }
  if (host() && host()->root()) {
    relayout(host()->root()->size());
  } else {
    // Without a host there is no space to place the panel in, so only its size follows the reveal.
    const QSize full = fullSize();
    resize(full.width(), progress_ >= 1
                             ? full.height()
                             : static_cast<int>(std::ceil(full.height() * unrollCurve(progress_))));
  }
  update();
}

void MgMenuPanel::animateIn(int ms) {
  if (ms <= 0) {
    // A reveal still running would go on setting lower values after the jump to 1. The QPointer
    // turns null by itself.
    delete animation_.data();
    setProgress(1);
    return;
  }
  // A new panel stands at progress 1, so without this step it could be painted complete before the
  // first tick.
  setProgress(0);
  startReveal(this, ms, animation_, [this](double t) { setProgress(t); });
}

void MgMenuPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfMenuTheme theme = menuTheme(this);
  const double u = menuPanelAlpha(progress_);
  // A 1 px pen is centred on the path. The half pixel inset keeps the line inside the widget: a
  // width of 200 is outlined from 0.5 to 199.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, theme.radius, theme.radius);
  painter.fillPath(path, scaleOpacity(theme.fill, u).toQColor());
  if (theme.borderColor && theme.borderWidth > 0) {
    painter.setPen(QPen(scaleOpacity(*theme.borderColor, u).toQColor(), theme.borderWidth));
    painter.drawPath(path);
  }
}

void MgMenuPanel::setMinimumRowWidth(int width) {
  for (MgMenuRow* row : rows_) row->setMinimumRowWidth(width);
  if (host() && host()->root()) relayout(host()->root()->size());
  // Needed for a panel that has no host yet and so skipped the relayout above.
  layoutRows();
}

// Sets and clears in one pass, so at most one row is highlighted; an index of -1 clears them all.
void MgMenuPanel::highlight(int index) {
  highlighted_ = index;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->setHighlighted(static_cast<int>(i) == index);
  }
}

void MgMenuPanel::moveHighlight(int direction) {
  const int count = static_cast<int>(rows_.size());
  if (count == 0) return;
  int index = highlighted_;
  for (int step = 0; step < count; ++step) {
    // Wraps at both ends: with 5 rows, down from 4 gives (4+1+5)%5 = 0 and up from 0 gives
    // (0-1+5)%5 = 4. With no highlight yet, down starts at the first row and up at the last. If no
    // row can be activated, the loop ends after one round and the highlight stays.
    index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
    if (rows_[static_cast<std::size_t>(index)]->isActivatable()) {
      highlight(index);
      return;
    }
  }
}

void MgMenuPanel::activate(int index) {
  // Also catches Space or Enter pressed while nothing is highlighted, when the index is -1.
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  MgMenuRow* row = rows_[static_cast<std::size_t>(index)];
  if (!row->isActivatable()) return;
  if (dynamic_cast<MgSubmenuRow*>(row)) {
    openSubmenuAt(index, true);
    return;
  }
  if (auto* item = dynamic_cast<MgMenuItemRow*>(row); item && onItemActivated) {
    onItemActivated(item->item());
  }
}

void MgMenuPanel::openSubmenuAt(int index, bool focus) {
  // Already open for this row: hovering it again does not restart the reveal, and a key or click
  // only moves the focus in.
  if (submenu_ && submenuRow_ == index) {
    if (focus) {
      submenu_->setFocus(Qt::OtherFocusReason);
      submenu_->moveHighlight(1);
    }
    return;
  }
  closeSubmenu();
  auto* row = dynamic_cast<MgSubmenuRow*>(rows_[static_cast<std::size_t>(index)]);
  if (!row || !host()) return;
  // Handing on the same opener gives the submenu the theme and settings of the place the whole
  // menu came from.
  auto* panel = new MgMenuPanel(opener() ? opener() : this, row->menu().entries, this);
  panel->onItemActivated = onItemActivated;
  panel->onCloseRequested = onCloseRequested;
  panel->onSubmenuOpened = onSubmenuOpened;
  // The submenu lives under the root, so its placement may run after this row is gone; hence weak
  // pointers.
  QPointer<MgMenuRow> anchorRow = row;
  QPointer<QWidget> root = host()->root();
  const double padding = menuTheme(this).padding.top();
  panel->setAnchor([anchorRow, root, padding](const QSize& space, const QSize& size) {
    if (!anchorRow || !root) return QPoint();
    const QRect box(anchorRow->mapTo(root, QPoint(0, 0)), anchorRow->size());
    // right() is the last column inside the box, hence the 1. A row at x 100, 200 wide, with
    // padding 4 ends at 299, so the submenu starts at 304.
    int left = box.right() + 1 + static_cast<int>(padding);
    // No room on the right but room on the left: the submenu opens to the left of its row.
    const int leftSide = box.left() - static_cast<int>(padding) - size.width();
    if (left + size.width() > space.width() && leftSide >= 0) left = leftSide;
    // Raised by the padding, so that the submenu's first row lines up with the row that opened it.
    return QPoint(left, box.top() - static_cast<int>(padding));
  });
  submenu_ = panel;
  submenuRow_ = index;
  // The anchor has to be set by now, because insert places and shows the panel at once.
  host()->insert(panel);
  // Every opening replays the reveal from the start.
  panel->animateIn(QfMotion::duration(this, 250, false));
  if (onSubmenuOpened) onSubmenuOpened(panel);
  // The host noted the focused widget during insert, so the focus is moved only afterwards and can
  // return there when the submenu finishes.
  if (focus) {
    panel->setFocus(Qt::OtherFocusReason);
    panel->moveHighlight(1);
  }
}

// The pointer is cleared at once, although the host deletes the panel on a later turn, so another
// submenu can open right away. Deeper submenus go when that panel's destructor runs.
void MgMenuPanel::closeSubmenu() {
  if (submenu_) submenu_->finish();
  submenu_ = nullptr;
  submenuRow_ = -1;
}

void MgMenuPanel::keyPressEvent(QKeyEvent* event) {
  // Keys of the number pad carry their own modifier, which must not count as a held one.
  const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
  if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    event->ignore();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Down:
      moveHighlight(1);
      break;
    case Qt::Key_Up:
      moveHighlight(-1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A held Enter acts once; its repeats are accepted without effect.
      if (event->isAutoRepeat()) break;
      [[fallthrough]];
    case Qt::Key_Space:
      activate(highlighted_);
      break;
    case Qt::Key_Right:
      if (highlighted_ >= 0 &&
          dynamic_cast<MgSubmenuRow*>(rows_[static_cast<std::size_t>(highlighted_)])) {
        openSubmenuAt(highlighted_, true);
      }
      break;
    case Qt::Key_Left:
      if (parentPanel_) {
        MgMenuPanel* parent = parentPanel_;
        // The focus leaves before this panel is finished, so the host finds none inside it to
        // clear.
        parent->setFocus(Qt::OtherFocusReason);
        parent->closeSubmenu();
      }
      break;
    case Qt::Key_Escape:
      // Escape does not reach the base class from here: the owner is asked to close the menu, not
      // just this level.
      if (onCloseRequested) onCloseRequested();
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
}

}  // namespace vellora::kit
