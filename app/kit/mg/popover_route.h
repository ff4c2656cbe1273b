#pragma once

#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/placement_delegates.h"

#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vellora::kit {

// The panel around a popover's content: MgPopoverSurface unless a caller sets another factory.
using MgPopoverSurfaceFactory = std::function<QWidget*(QWidget* content)>;
void setMgPopoverSurfaceFactory(MgPopoverSurfaceFactory factory);
QWidget* buildMgPopoverSurface(QWidget* content);

// A panel anchored to a rectangle of the window, opened above everything as a route of the
// window's OverlayHost behind a transparent barrier that closes it when pressed. The panel is
// placed by PopoverPlacementDelegate (below the anchor, at the requested width, at most 480
// high) and revealed as it opens: its height unrolls (× the unroll curve of t) while its
// opacity eases in over the first 60 % of t. It draws with the opener's theme. Fixed when
// created; UI thread only.
class MgPopoverRoute : public OverlayLayer {
  Q_OBJECT

 public:
  struct Options {
    // In the root's coordinates; none: the opener's own box.
    std::optional<QRectF> anchor;
    std::function<QWidget*(QWidget* context)> content;
    double requestedWidth = 320;
    double maxHeight = 480;
    MgPopoverPlacement placement = MgPopoverPlacement::below;
    QString label;         // the panel's accessible name
    QString barrierLabel;  // empty: the standard "Dismiss"
  };

  MgPopoverRoute(QWidget* opener, Options options);

  // Opens a popover from `opener` and answers its result when it closes.
  static QCoro::Task<std::optional<QVariant>> open(QWidget* opener, Options options);

  bool animates() const { return animate_; }
  const PopoverPlacementDelegate& delegate() const { return delegate_; }
  QWidget* panel() const { return clip_; }
  QWidget* surface() const { return surface_; }
  const QString& barrierLabel() const { return barrierLabel_; }

  // The reveal at t (1: shown unchanged).
  void setProgress(double t);
  double progress() const { return progress_; }

  void relayout(const QSize& hostSize) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Options options_;
  PopoverPlacementDelegate delegate_;
  bool animate_;
  QString barrierLabel_;
  QWidget* clip_;
  QWidget* surface_ = nullptr;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  double progress_ = 1;
  QSize lastHostSize_;
  QPointer<QVariantAnimation> animation_;
  bool revealed_ = false;
};

}  // namespace vellora::kit
