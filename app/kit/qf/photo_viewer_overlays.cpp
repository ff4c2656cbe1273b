/*
 * Provides the pieces laid over a photo page: a gradient scrim, a bottom bar that paints it behind
 * a caption, and an area that turns a left click into a callback. The bar's margins combine the
 * safe area with the kit's padding and are recomputed when the safe area changes.
 */
#include "app/kit/qf/photo_viewer_overlays.h"

#include "app/kit/theme/kit_enums.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

const QfColor kScrimBase = QfColor::fromQColor(QColor(0x22, 0x22, 0x22));

}  // namespace

void QfScrimDecoration::paint(QPainter& painter, const QRectF& rect) const {
  // The start colour sits at the edge that fromTop names and fades toward the opposite one.
  QLinearGradient gradient(fromTop ? rect.topLeft() : rect.bottomLeft(),
                           fromTop ? rect.bottomLeft() : rect.topLeft());
  gradient.setColorAt(0, start.toQColor());
  gradient.setColorAt(1, end.toQColor());
  painter.fillRect(rect, gradient);
}

QfScrimDecoration QfPhotoViewer::scrimDecoration(bool fromTop) {
  // Both ends share one base colour, so only the alpha changes: 0.72 at the edge, about 0.36
  // halfway.
  return {kScrimBase.withAlpha(0.72), kScrimBase.withAlpha(0), fromTop};
}

QfPhotoViewerBottomBar::QfPhotoViewerBottomBar(QWidget* caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
  auto* layout = new QVBoxLayout(this);
  // The stretch takes the spare height and pushes the caption to the bottom.
  layout->addStretch(1);
  if (caption) layout->addWidget(caption);
  // Must follow the creation of the layout, which updateMargins() dereferences.
  updateMargins();
}

void QfPhotoViewerBottomBar::setSafeArea(QMargins safeArea) {
  safeArea_ = safeArea;
  updateMargins();
}

void QfPhotoViewerBottomBar::updateMargins() {
  const int l = paddingLength(QfPaddingSize::l);
  const int xs = paddingLength(QfPaddingSize::xs);
  layout()->setContentsMargins(safeArea_.left() + l, l, safeArea_.right() + l,
                               safeArea_.bottom() + xs);
}

void QfPhotoViewerBottomBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Margins move only the caption; the scrim still covers the whole widget, safe area included.
  QfPhotoViewer::scrimDecoration(false).paint(painter, QRectF(rect()));
}

QfPhotoViewerPageTapArea::QfPhotoViewerPageTapArea(std::function<void()> onTap, QWidget* page,
                                                   QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setAccessibleName(QString());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (page) layout->addWidget(page, 1);
}

void QfPhotoViewerPageTapArea::mousePressEvent(QMouseEvent* event) {
  event->accept();  // opaque: the press stops here
  pressed_ = event->button() == Qt::LeftButton;
}

void QfPhotoViewerPageTapArea::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Pressing inside and releasing outside cancels the tap.
  const bool tapped =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the callback, so code it reaches finds no press pending.
  pressed_ = false;
  if (tapped && onTap_) onTap_();
}

}  // namespace vellora::kit
