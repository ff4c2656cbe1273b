/*
 * Opens a menu for the wrapped child on a context press or from the keyboard. For presses, an
 * application-wide filter walks from the pressed widget up through its parents, and the first
 * region or control with its own menu decides, so the innermost one wins. Both ways end in
 * openAt(), which shows nothing for an empty list.
 */
#include "app/kit/mg/context_menu_region.h"

#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/interactive.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

// The one filter of all regions; it only watches.
class RegionPressWatcher : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
      return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!isContextMenuClick(*mouse, isApplePlatformOf(widget))) return false;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
      if (auto* control = qobject_cast<MgInteractive*>(w); control && control->hasContextMenu()) {
        return false;  // the nearer control answers the press itself
      }
      if (auto* region = qobject_cast<MgContextMenuRegion*>(w)) {
        // Qt can offer an unhandled press to one parent after another, and the filter sees it each
        // time; the claim decides whether this sighting may open the menu.
        if (claimContextPress(*mouse)) region->openAt(mouse->globalPosition().toPoint());
        return false;
      }
      // The walk ends at the window, so a press in a dialog does not reach a region around the
      // dialog's parent.
      if (w->isWindow()) break;
    }
    return false;
  }
};

void watchPresses() {
  // A static initialiser runs once, so all regions share one filter; the application object must
  // exist before the first region.
  static const bool installed = [] {
    qApp->installEventFilter(new RegionPressWatcher);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace

MgContextMenuRegion::MgContextMenuRegion(std::vector<AppMenuEntry> items, QWidget* child,
                                         QWidget* parent)
    : QWidget(parent), items_(std::move(items)), child_(child) {
  watchPresses();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

void MgContextMenuRegion::openAt(QPoint globalPosition) {
  if (items_.empty()) return;
  // The task is not awaited, so this returns while the menu is still open.
  MgContextMenu::show(this, items_, globalPosition);
}

void MgContextMenuRegion::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is ignored, but any other extra modifier counts: Ctrl+Shift+F10 is left to the
  // parent.
  const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
  const bool shiftF10 = event->key() == Qt::Key_F10 && held == Qt::ShiftModifier;
  const bool menuKey = event->key() == Qt::Key_Menu && held == Qt::NoModifier;
  if (!shiftF10 && !menuKey) {
    event->ignore();
    return;
  }
  event->accept();
  // With no pointer position to use, the menu opens at the centre: (99, 49) in a region of 200 x
  // 100. An empty region has no such place, yet the key stays accepted.
  if (width() > 0 && height() > 0) openAt(mapToGlobal(rect().center()));
}

}  // namespace vellora::kit
