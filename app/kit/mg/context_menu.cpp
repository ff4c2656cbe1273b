/*
 * Runs pop-up menus from opening to closing and keeps the press bookkeeping that stops a click
 * from reopening the menu it has just closed. An application-wide event filter counts presses and
 * closes the open menus a press falls outside of. Activation, close requests and the root panel's
 * finished signal lead to the same OpenMenu::close(). That call records a press on the owner in
 * the shared state, and the next show() uses the record up.
 */
#include "app/kit/mg/context_menu.h"

#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/qf/motion.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <utility>

namespace vellora::kit {

namespace {

MgContextMenu::PressState state;

// One open menu: its owner, its panels (the root level first) and the close handler.
class OpenMenu : public QObject {
 public:
  // The root panel is the QObject parent, so this record dies with it and the weak pointers to it
  // in openMenus() turn null.
  OpenMenu(QWidget* owner, MgMenuPanel* root) : QObject(root), owner_(owner), root_(root) {
    panels_.emplace_back(root);
  }

  void track(MgMenuPanel* panel) { panels_.emplace_back(panel); }

  bool contains(QPoint global) const {
    for (const QPointer<MgMenuPanel>& panel : panels_) {
      if (panel && panel->isVisible() && !panel->isFinished() &&
          QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()).contains(global)) {
        return true;
      }
    }
    return false;
  }

  // Runs at most once, whatever closed the menu.
  void close() {
    if (closed_) return;
    // Set before the panels are finished, because the root's finished signal calls back into this
    // method.
    closed_ = true;
    // Only the left button held by itself counts, so a right press on the owner can close its menu
    // and open a new one.
    const bool primaryAlone = state.lastPressButtons == Qt::LeftButton;
    if (state.pointerDown && primaryAlone && owner_ && owner_->isVisible() &&
        state.lastPressPosition &&
        QRect(owner_->mapToGlobal(QPoint(0, 0)), owner_->size())
            .contains(*state.lastPressPosition)) {
      state.closedByPressOwner = owner_;
      state.closedByPressCount = state.pressCount;
    }
    // Panels finish from the deepest submenu back to the root.
    for (auto it = panels_.rbegin(); it != panels_.rend(); ++it) {
      if (*it) (*it)->finish();
    }
  }

  bool isClosed() const { return closed_; }

 private:
  QPointer<QWidget> owner_;
  QPointer<MgMenuPanel> root_;
  std::vector<QPointer<MgMenuPanel>> panels_;
  bool closed_ = false;
};

std::vector<QPointer<OpenMenu>>& openMenus() {
  static std::vector<QPointer<OpenMenu>> menus;
  return menus;
}

// Sees every pointer event of the app before its receiver and lets it through.
class PointerRoute : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt hands the same press to each ancestor that a child leaves it to: count it once.
        const Identity identity{mouse->timestamp(), mouse->globalPosition(), mouse->buttons()};
        if (last_ == identity) return false;
        last_ = identity;
        // Counted before any menu closes, so that close() stores the number of this very press.
        ++state.pressCount;
        state.pointerDown = true;
        state.lastPressPosition = mouse->globalPosition().toPoint();
        state.lastPressButtons = mouse->buttons();
        // The loop runs over a copy, so a menu opened while another closes cannot invalidate it.
        const std::vector<QPointer<OpenMenu>> menus = openMenus();
        for (const QPointer<OpenMenu>& menu : menus) {
          if (menu && !menu->isClosed() && !menu->contains(*state.lastPressPosition)) {
            menu->close();
          }
        }
        break;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::TouchCancel:
        state.pointerDown = false;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  struct Identity {
    quint64 timestamp = 0;
    QPointF globalPosition;
    Qt::MouseButtons buttons;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  std::optional<Identity> last_;
};

void registerPointerRoute() {
  if (state.pointerRouteRegistered) return;
  state.pointerRouteRegistered = true;
  qApp->installEventFilter(new PointerRoute);  // for the life of the app
}

}  // namespace

const MgContextMenu::PressState& MgContextMenu::pressState() {
  return state;
}

QCoro::Task<> MgContextMenu::show(QWidget* owner, std::vector<AppMenuEntry> entries,
                                  QPoint globalPosition, Options options) {
  registerPointerRoute();
  // The press that just closed this owner's menu must not open it again.
  const QPointer<QWidget> closedOwner = std::exchange(state.closedByPressOwner, nullptr);
  const std::optional<int> closedAt = std::exchange(state.closedByPressCount, std::nullopt);
  // If press 7 on the owner closed its menu, the click ending that press finds the count still at
  // 7 and opens nothing; the next click is press 8 and opens the menu.
  if (closedOwner && closedOwner == owner && closedAt == state.pressCount) co_return;

  OverlayHost* host = OverlayHost::forWidget(owner);
  auto* panel = new MgMenuPanel(owner, entries);
  auto* menu = new OpenMenu(owner, panel);
  // Menus already destroyed have become null here; dropping them keeps the list from growing with
  // each opening.
  openMenus().erase(std::remove(openMenus().begin(), openMenus().end(), nullptr),
                    openMenus().end());
  openMenus().emplace_back(menu);

  QPointer<OpenMenu> guard(menu);
  panel->onItemActivated = [guard](const AppMenuItem& item) {
    // The action is copied first because the item may not outlive the close; it runs last, so it
    // can open another menu or dialog.
    const auto action = item.action;
    if (guard) guard->close();
    if (action) action();
  };
  panel->onCloseRequested = [guard] {
    if (guard) guard->close();
  };
  panel->onSubmenuOpened = [guard](MgMenuPanel* submenu) {
    if (guard) guard->track(submenu);
  };
  // Escape sent by the host to the root level, or the host going away, closes the whole menu.
  QObject::connect(panel, &OverlayLayer::finished, menu, [guard] {
    if (guard) guard->close();
  });

  QPointer<QWidget> root = host->root();
  // The global point is converted whenever the anchor is asked for, and the weak root covers a
  // host that has gone.
  panel->setAnchor([root, globalPosition](const QSize&, const QSize&) {
    return root ? root->mapFromGlobal(globalPosition) : QPoint();
  });
  // Runs after the default anchor is set, so an anchor chosen by the caller replaces it.
  if (options.prepare) options.prepare(*panel);
  host->insert(panel);
  panel->animateIn(QfMotion::duration(owner, 250, false));
  QPointer<MgMenuPanel> focusTarget(panel);
  // The panel is the timer's context, so the call is dropped if the panel is deleted first; a menu
  // already finished by then must not take the focus.
  QTimer::singleShot(0, panel, [focusTarget] {
    if (focusTarget && !focusTarget->isFinished()) focusTarget->setFocus(Qt::OtherFocusReason);
  });

  auto closing = panel->result();
  co_await std::move(closing);
}

}  // namespace vellora::kit
