/*
 * Turns key presses that bubble up from a subtree into calls of named actions. A press is matched
 * against the bindings held by the scope, and the intent found is then looked up in the action
 * table. The scope is a child object of its host widget, so widgets below find it by walking up
 * their parents. Focus is managed here too, because Qt sends keys to the focused widget and then
 * up its ancestors.
 */
#include "app/kit/mg/platform_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vellora::kit {

PlatformShortcutScope::PlatformShortcutScope(
    QWidget* host, std::shared_ptr<const PlatformShortcutBindings> bindings)
    : QObject(host), bindings_(std::move(bindings)) {
  setObjectName(QStringLiteral("PlatformShortcutScope"));
}

PlatformShortcutScope* PlatformShortcutScope::install(
    QWidget* host, std::shared_ptr<const PlatformShortcutBindings> bindings) {
  // Reusing the scope keeps existing connections to changed() alive. The search stops at direct
  // children, as a deeper one could take over the scope of a nested host.
  if (auto* scope =
          host->findChild<PlatformShortcutScope*>(QString(), Qt::FindDirectChildrenOnly)) {
    scope->setBindings(std::move(bindings));
    return scope;
  }
  return new PlatformShortcutScope(host, std::move(bindings));
}

PlatformShortcutScope* PlatformShortcutScope::scopeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* scope = w->findChild<PlatformShortcutScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      return scope;
    }
  }
  return nullptr;
}

std::shared_ptr<const PlatformShortcutBindings> PlatformShortcutScope::of(const QWidget* widget) {
  const PlatformShortcutScope* scope = scopeOf(widget);
  return scope ? scope->bindings() : nullptr;
}

void PlatformShortcutScope::setBindings(std::shared_ptr<const PlatformShortcutBindings> bindings) {
  // Compared before the move, while both pointers are intact, and emitted after it, so that a slot
  // calling bindings() reads the new map.
  const bool notify = updateShouldNotify(bindings_, bindings);
  bindings_ = std::move(bindings);
  if (notify) emit changed();
}

MgPlatformShortcuts::MgPlatformShortcuts(std::shared_ptr<const PlatformShortcutBindings> bindings,
                                         Actions actions, QWidget* child, QWidget* parent)
    : QWidget(parent),
      scope_(PlatformShortcutScope::install(this, std::move(bindings))),
      actions_(std::move(actions)),
      child_(child) {
  // A click on an empty part of the region brings the focus here, without adding a Tab stop.
  setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  // A focused widget that goes away (content replaced, a pane closed) leaves its window with
  // no focus at all, and keys would reach none of these bindings: the region takes it back.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // The focus can be null for a moment on its way to another widget, or because the application
    // was deactivated. The zero timer lets such a change finish, and the checks then leave the
    // focus alone if it has a new holder or the window is inactive. With this as context, the
    // timer dies with the region.
    if (now) return;
    QTimer::singleShot(0, this, [this] {
      if (!QApplication::focusWidget() && isVisible() && isActiveWindow()) {
        setFocus(Qt::OtherFocusReason);
      }
    });
  });
}

void MgPlatformShortcuts::setBindings(std::shared_ptr<const PlatformShortcutBindings> bindings) {
  scope_->setBindings(std::move(bindings));
}

void MgPlatformShortcuts::setActions(Actions actions) {
  actions_ = std::move(actions);
}

QString MgPlatformShortcuts::intentFor(const QKeyEvent& event) const {
  const std::shared_ptr<const PlatformShortcutBindings>& bindings = scope_->bindings();
  if (!bindings) return {};
  const MgTargetPlatform platform = targetPlatformOf(this);
  // From the end: a later binding of the same activator replaces an earlier one.
  for (auto it = bindings->rbegin(); it != bindings->rend(); ++it) {
    if (it->first.formFor(platform).matches(event)) return it->second;
  }
  return {};
}

void MgPlatformShortcuts::keyPressEvent(QKeyEvent* event) {
  const QString intent = intentFor(*event);
  const auto action = actions_.constFind(intent);
  // An empty std::function counts as no action, since calling one would throw. Ignoring the event
  // lets it continue to the parent widget.
  if (intent.isEmpty() || action == actions_.constEnd() || !*action) {
    event->ignore();
    return;
  }
  event->accept();
  (*action)();
}

void MgPlatformShortcuts::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (focusedOnce_) return;
  focusedOnce_ = true;
  const QWidget* focused = QApplication::focusWidget();
  // Focus held in another window does not count, so a second window still gets a focus widget of
  // its own.
  if (!focused || focused->window() != window()) setFocus(Qt::OtherFocusReason);
}

}  // namespace vellora::kit
