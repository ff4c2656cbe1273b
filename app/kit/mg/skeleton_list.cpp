/*
 * Builds a fixed stack of placeholder rows and acts as the shimmer scope for the boxes inside
 * them. The rows are created once, in the constructor, and a resize only works out the line widths
 * again. Show, hide, parent, palette and motion changes all go through applyScope(), which starts
 * or deletes the sweep and then publishes the scope data afresh.
 */
#include "app/kit/mg/skeleton_list.h"

#include "app/kit/mg/shimmer_scope.h"
#include "app/kit/mg/skeleton_box.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace vellora::kit {

SkeletonList::SkeletonList(int rows, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < rows; ++i) {
    auto* row = new QWidget(this);
    row->setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kPadding, 0, kPadding, 0);
    layout->setSpacing(0);
    layout->addWidget(new SkeletonBox(kIconSize, double(kIconSize)), 0, Qt::AlignVCenter);
    layout->addSpacing(kGap);
    // The free width is unknown until the list has a size; resizeEvent() sets the real width
    // through layOutLines().
    auto* line = new SkeletonBox(kLineHeight, 0.0);
    layout->addWidget(line, 0, Qt::AlignLeading | Qt::AlignVCenter);
    layout->addStretch(1);
    lines_.push_back(line);
    column->addWidget(row);
  }
  column->addStretch(1);
  connect(&QfMotion::instance(), &QfMotion::changed, this, [this] { applyScope(); });
  applyScope();
}

SkeletonList::~SkeletonList() = default;

void SkeletonList::applyScope() {
  // The list is not yet visible during construction, so the constructor's call publishes a still
  // scope and showEvent() can start the sweep.
  const bool animate = isVisible() && !QfMotion::reduceMotionOf(this, /*listen=*/false);
  if (animate && !animation_) {
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kSweepMs);
    animation_->setLoopCount(-1);
    animation_->start();
  } else if (!animate && animation_) {
    // Deleting also nulls the QPointer, which the scope data below and the next call's test rely
    // on.
    delete animation_;
  }
  const QfPalette& palette = QfPalette::of(this);
  ShimmerScope::install(this,
                        {animation_, palette.paintedTrack(), palette.paintedHighlight(), this});
  setAccessibleName(l10n::marrowgateLocalizationsOrEnglish(this)->loadingList());
}

void SkeletonList::layOutLines() {
  // A list 200 px wide leaves 200 - 16 - 16 - 8 = 160, so the first line gets 0.72 of that, 115.2.
  // A list narrower than its fixed parts gives 0, not a negative width.
  const double free = std::max(0, width() - 2 * kPadding - kIconSize - kGap);
  for (int i = 0; i < rowCount(); ++i)
    lines_[std::size_t(i)]->setPreferredWidth(free * lineShare(i));
}

void SkeletonList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOutLines();
}

void SkeletonList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyScope();
}

void SkeletonList::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  applyScope();
}

void SkeletonList::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new parent or palette may bring another theme.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
    applyScope();
  }
}

}  // namespace vellora::kit
