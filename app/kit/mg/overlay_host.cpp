/*
 * Keeps the layers above one root widget: adopts, stacks and places them, routes Escape and takes
 * them out again. insert dresses a layer like its opener, then reparents, stacks, places and shows
 * it; the layer's finish leads back to remove. Both lists hold weak pointers, so a layer deleted
 * elsewhere turns null and is skipped until the next removal drops it.
 */
#include "app/kit/mg/overlay_host.h"

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/qf/settings.h"
#include "app/kit/qf/theme_scope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace vellora::kit {

namespace {

// A host is a direct child of its root. A deeper search would also find the hosts of widgets
// nested inside.
OverlayHost* hostOn(const QWidget* widget) {
  return widget->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
}

bool contains(const QWidget* outer, const QObject* object) {
  // The application filter also passes objects that are not widgets, and the focus widget may be
  // null; both give false.
  const auto* widget = qobject_cast<const QWidget*>(object);
  return widget && (widget == outer || outer->isAncestorOf(widget));
}

}  // namespace

OverlayHost::OverlayHost(QWidget* root) : QObject(root), root_(root) {
  setObjectName(QStringLiteral("OverlayHost"));
  root->installEventFilter(this);
  // A filter on the application sees keys before the focused widget does, so Escape can be caught
  // while the focus is in the content.
  qApp->installEventFilter(this);
}

OverlayHost* OverlayHost::install(QWidget* root) {
  if (OverlayHost* host = hostOn(root)) return host;
  return new OverlayHost(root);
}

OverlayHost* OverlayHost::of(const QWidget* widget) {
  OverlayHost* outermost = nullptr;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    // The walk goes on to the top and overwrites earlier finds: with hosts on a window and on a
    // widget inside it, the window's host is returned.
    if (OverlayHost* host = hostOn(w)) outermost = host;
  }
  return outermost;
}

OverlayHost* OverlayHost::forWidget(QWidget* widget) {
  if (OverlayHost* host = of(widget)) return host;
  return install(widget->window());
}

void OverlayHost::insert(OverlayLayer* layer) {
  layer->host_ = this;
  // Noted before reparenting and showing, which can both move the focus.
  layer->focusBefore_ = QApplication::focusWidget();
  // The layer lives under the root but looks like the place that opened it.
  if (const QWidget* opener = layer->opener()) {
    if (const QfThemeData* theme = QfThemeScope::themeOf(opener)) {
      QfThemeScope::install(layer, *theme, QfThemeScope::Fill::none);
    }
    if (QfSettingsScope::scopeOf(opener)) {
      QfSettingsScope::install(layer, QfSettings::of(opener));
    }
    if (isApplePlatformOf(opener)) layer->setProperty(kApplePlatformProperty, true);
  }
  // Gives the layer to the root as its owner. Reparenting hides a widget, so show has to come
  // later, and after relayout so that the layer appears in its place.
  layer->setParent(root_);
  (layer->kind() == OverlayLayer::Kind::route ? routes_ : free_).emplace_back(layer);
  restack();
  layer->relayout(root_->size());
  layer->show();
  if (layer->kind() == OverlayLayer::Kind::route && layer->isModal()) {
    // The focus moves into the modal: its first widget in Tab order, else the layer itself.
    layer->setFocus(Qt::OtherFocusReason);
    // The layer itself is not in its own Tab chain, so with the focus on it a step forward picks
    // the first widget.
    layer->focusNextPrevChild(true);
  }
}

QCoro::Task<std::optional<QVariant>> OverlayHost::push(OverlayLayer* route) {
  insert(route);
  // Awaits the route's shared state, which outlives the route.
  std::shared_ptr<OverlayLayer::State> state = route->state_;
  OverlayLayer::ResultAwaiter waiting{state};  // named: GCC 12 destroys awaited temporaries twice
  std::optional<QVariant> value = co_await waiting;
  co_return value;
}

std::vector<OverlayLayer*> OverlayHost::layers() const {
  std::vector<OverlayLayer*> all;
  for (const auto& list : {&routes_, &free_}) {
    for (const QPointer<OverlayLayer>& layer : *list) {
      if (layer && !layer->isFinished()) all.push_back(layer);
    }
  }
  return all;
}

OverlayLayer* OverlayHost::topEscapeLayer() const {
  const std::vector<OverlayLayer*> all = layers();
  // Goes from the top down, so a menu opened over a dialog gets Escape before the dialog.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->handlesEscape()) return *it;
  }
  return nullptr;
}

OverlayLayer* OverlayHost::topModal() const {
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if (*it && !(*it)->isFinished() && (*it)->isModal()) return *it;
  }
  return nullptr;
}

// Each raise puts a layer above its siblings, so the last one raised ends on top: routes A and B
// and a free layer M stack as A, B, M.
void OverlayHost::restack() {
  for (const QPointer<OverlayLayer>& layer : routes_) {
    if (layer) layer->raise();
  }
  for (const QPointer<OverlayLayer>& layer : free_) {
    if (layer) layer->raise();
  }
}

void OverlayHost::remove(OverlayLayer* layer) {
  // The finished layer disappears now; it leaves, and the focus comes back, on the next turn.
  if (QWidget* focused = QApplication::focusWidget(); contains(layer, focused)) {
    // Qt would otherwise pass the focus on to another widget when its holder is hidden.
    focused->clearFocus();
  }
  layer->hide();
  QPointer<OverlayLayer> guard(layer);
  QPointer<QWidget> focusBefore = layer->focusBefore_;
  // Waiting a turn lets the layer's own methods still on the call stack return before it is
  // deleted. By then the layer or the earlier focus widget may be gone, so both are held weakly;
  // with this as context, nothing runs once the host is gone.
  QTimer::singleShot(0, this, [this, guard, focusBefore] {
    const auto drop = [&](std::vector<QPointer<OverlayLayer>>& list) {
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const QPointer<OverlayLayer>& l) { return !l || l == guard; }),
                 list.end());
    };
    drop(routes_);
    drop(free_);
    if (guard) guard->deleteLater();
    if (focusBefore && focusBefore->isVisible()) focusBefore->setFocus(Qt::OtherFocusReason);
  });
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == root_ && event->type() == QEvent::Resize) {
    for (OverlayLayer* layer : layers()) layer->relayout(root_->size());
    return false;
  }
  if (event->type() != QEvent::KeyPress || !root_) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Escape || !contains(root_, watched)) return false;
  // Nested hosts each filter the application, so without this check several could act on one key
  // press.
  if (of(root_) != this) return false;  // the outermost host routes Escape
  OverlayLayer* top = topEscapeLayer();
  // Inside the top layer, Escape goes its ordinary way and reaches the layer unless a widget
  // in it takes the key first.
  if (!top || contains(top, watched)) return false;
  top->requestClose(OverlayCloseReason::escape);
  // The key is used up even when the close guard keeps the layer open.
  return true;
}

}  // namespace vellora::kit
