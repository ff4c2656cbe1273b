/*
 * Runs one endless sweep animation and publishes it, with the palette's track and highlight
 * colours, as the shimmer scope for the widgets below. followDependencies() is the single place
 * that brings animation and scope up to date; it runs at construction, when the motion setting
 * changes and when the parent or palette changes.
 */
#include "app/kit/mg/loading_shimmer.h"

#include "app/kit/mg/shimmer_scope.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vellora::kit {

namespace {

void letPointerThrough(QWidget* widget) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (QWidget* below : widget->findChildren<QWidget*>()) {
    below->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

}  // namespace

MgLoadingShimmer::MgLoadingShimmer(QWidget* child, const QString& accessibleLabel, QWidget* parent)
    : QWidget(parent), child_(child) {
  setObjectName(QStringLiteral("MgLoadingShimmer"));
  setAccessibleName(accessibleLabel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  letPointerThrough(this);
  connect(&QfMotion::instance(), &QfMotion::changed, this, [this] { followDependencies(); });
  followDependencies();
}

MgLoadingShimmer::~MgLoadingShimmer() {
  // Deleted here, before the QWidget destructor destroys the child widgets; under reduced motion
  // the pointer is null and this does nothing.
  delete animation_;
}

void MgLoadingShimmer::followDependencies() {
  const bool reduce = QfMotion::reduceMotionOf(this, /*listen=*/false);
  // An animation that already runs is left alone, so a palette change does not restart the sweep.
  if (!reduce && !animation_) {
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kPeriodMs);
    // Repeats until deleted: the value is 0.5 after 750 ms and starts again from 0 after 1500 ms.
    animation_->setLoopCount(-1);
    animation_->start();
  } else if (reduce && animation_) {
    // The QPointer becomes null by itself, so the scope installed below gets no animation.
    delete animation_;
  }
  const QfPalette& palette = QfPalette::of(this);
  ShimmerScope::install(this,
                        {animation_, palette.paintedTrack(), palette.paintedHighlight(), this});
}

void MgLoadingShimmer::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new parent or palette may bring another theme.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
    followDependencies();
  }
}

bool MgLoadingShimmer::event(QEvent* event) {
  // Widgets added below later let the pointer through as well.
  if (event->type() == QEvent::ChildAdded) {
    // The sweep animation and the layout are children too; the cast skips them.
    if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
      letPointerThrough(added);
    }
  }
  return QWidget::event(event);
}

}  // namespace vellora::kit
