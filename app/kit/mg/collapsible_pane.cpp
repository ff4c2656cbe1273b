#include "app/kit/mg/collapsible_pane.h"

#include <QtMath>

namespace vellora::kit {

MgCollapsiblePane::MgCollapsiblePane(QWidget* content, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), content_(content), alignment_(alignment) {
  content_->setParent(this);
  placeContent();
}

void MgCollapsiblePane::setCurrentWidth(double width) {
  if (width == currentWidth_) return;
  currentWidth_ = width;
  placeContent();
}

void MgCollapsiblePane::setContentWidth(double width) {
  if (width == contentWidth_) return;
  contentWidth_ = width;
  placeContent();
}

void MgCollapsiblePane::setPaneVisible(bool visible) {
  if (visible == paneVisible_) return;
  paneVisible_ = visible;
  // Disabled widgets take neither focus nor pointer input; Qt gives back each child's own
  // enabled state when the pane opens again.
  if (content_) content_->setEnabled(visible);
}

void MgCollapsiblePane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeContent();
}

void MgCollapsiblePane::placeContent() {
  if (!content_) return;
  const int full = qRound(contentWidth_);
  const int shown = qRound(currentWidth_);
  const int x = (alignment_ & Qt::AlignRight) ? shown - full : 0;
  // Children are clipped to this box, so the part beyond the current width is not drawn.
  content_->setGeometry(x, 0, full, height());
}

}  // namespace vellora::kit
