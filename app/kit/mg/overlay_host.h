#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellora::kit {

class OverlayLayer;

// The overlay of a window: the base of every menu, popover, dialog, toast and tooltip, none of
// which is a top-level window. Layers are children of the root widget above its content, so a
// key that a layer leaves unhandled goes up to the root, never through the content and its
// bindings. Routes stack in push order; free layers stay above every route. The host re-lays
// out every layer when the root resizes, and sends Escape to the top layer that takes it when
// the focus is outside that layer.
// Owned by the root widget (a child QObject); UI thread only.
class OverlayHost : public QObject {
  Q_OBJECT

 public:
  // The root's host, created on first use.
  static OverlayHost* install(QWidget* root);
  // The outermost host at or above `widget`, or null.
  static OverlayHost* of(const QWidget* widget);
  // of(), else a new host on the widget's window.
  static OverlayHost* forWidget(QWidget* widget);

  QWidget* root() const { return root_; }

  // Takes the layer in: reparents it to the root, gives it the theme and settings of its opener,
  // stacks, places and shows it, and remembers the focus to give back when it finishes.
  void insert(OverlayLayer* layer);
  // insert(), then the route's result when it finishes.
  QCoro::Task<std::optional<QVariant>> push(OverlayLayer* route);

  // From bottom to top: routes in push order, then free layers in insertion order.
  std::vector<OverlayLayer*> layers() const;
  // The topmost layer that handles Escape, or null.
  OverlayLayer* topEscapeLayer() const;
  // The topmost modal route, or null.
  OverlayLayer* topModal() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class OverlayLayer;
  explicit OverlayHost(QWidget* root);
  void restack();
  void remove(OverlayLayer* layer);

  QPointer<QWidget> root_;
  std::vector<QPointer<OverlayLayer>> routes_;
  std::vector<QPointer<OverlayLayer>> free_;
};

}  // namespace vellora::kit
