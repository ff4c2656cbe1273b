/*
 * Paints a rounded card behind a content widget and keeps two helper widgets in step with it: an
 * edge line stacked above the content, and a shadow that lies outside the card as a sibling of the
 * box it follows. Showing the surface picks that box and creates the shadow; after that, an event
 * filter on the box and the surface's own resizes lead to placeShadow(). Both helpers let the
 * mouse through.
 */
#include "app/kit/mg/popover_surface.h"

#include "app/kit/mg/soft_shadow.h"
#include "app/kit/qf/palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vellora::kit {

namespace {

QPainterPath cardPath(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, MgPopoverSurface::kRadius, MgPopoverSurface::kRadius);
  return path;
}

// The 1 px edge, drawn above the content so that it also smooths the clipped corners.
class SurfaceEdge : public QWidget {
 public:
  explicit SurfaceEdge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QfPalette& palette = QfPalette::of(this);
    painter.setPen(QPen(palette.text().withAlpha(0.14).toQColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the whole 1 px line inside the widget: at a width of 100 the
    // pen's centre runs from 0.5 to 99.5.
    painter.drawPath(cardPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
  }
};

// The elevation shadow around the popover's box, in the layer that holds the box.
class SurfaceShadow : public QWidget {
 public:
  static constexpr int kMargin = 16;
  explicit SurfaceShadow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Takes off the margin that placeShadow() added, which gives the followed box again: 300 wide,
    // 332 with margins, 300 here.
    const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    paintSoftShadow(painter, box, MgPopoverSurface::kRadius,
                    QfPalette::of(this).text().withAlpha(0.3), MgPopoverSurface::kElevation / 2,
                    MgPopoverSurface::kElevation * 2);
  }
};

}  // namespace

MgPopoverSurface::MgPopoverSurface(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), edge_(new SurfaceEdge(this)) {
  setObjectName(QStringLiteral("MgPopoverSurface"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (content_) layout->addWidget(content_);
  edge_->raise();
}

MgPopoverSurface::~MgPopoverSurface() {
  // The shadow is a child of the box's parent, so deleting this surface would not take it along.
  // The pointer is already null if that parent went first.
  delete shadow_.data();
}

bool MgPopoverSurface::hasHeightForWidth() const {
  return content_ && content_->hasHeightForWidth();
}

int MgPopoverSurface::heightForWidth(int width) const {
  return content_ ? content_->heightForWidth(width) : 0;
}

void MgPopoverSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(cardPath(QRectF(rect())), QfPalette::of(this).background().toQColor());
}

void MgPopoverSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  edge_->setGeometry(rect());
  edge_->raise();
  // The content is cut to the card; the edge above smooths the cut.
  setMask(QRegion(cardPath(QRectF(rect())).toFillPolygon().toPolygon()));
  placeShadow();
}

void MgPopoverSurface::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Inside a box as wide as the surface (the route's clip, which unrolls it) the shadow follows
  // the box; elsewhere it follows the surface itself.
  QWidget* parent = parentWidget();
  QWidget* box = this;
  // The height is left out of the test because a clip that is still unrolling is shorter than the
  // surface. Without a grandparent there would be no layer to hold the clip's shadow.
  if (parent && parent->parentWidget() && pos() == QPoint(0, 0) && parent->width() == width()) {
    box = parent;
  }
  // Showing again with the same box keeps its shadow. A new box needs a new one, because the
  // shadow has to be a sibling of the box to be stacked under it.
  if (box != box_.data()) {
    if (box_) box_->removeEventFilter(this);
    delete shadow_.data();
    box_ = box;
    // A box without a parent gets no shadow, and placeShadow() then returns early.
    if (box_->parentWidget()) {
      box_->installEventFilter(this);
      shadow_ = new SurfaceShadow(box_->parentWidget());
      shadow_->show();
    }
  }
  placeShadow();
}

bool MgPopoverSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_.data()) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        placeShadow();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MgPopoverSurface::placeShadow() {
  if (!shadow_ || !box_) return;
  const int m = SurfaceShadow::kMargin;
  // A box at (100, 50) of 300 × 200 gives a shadow widget at (84, 34) of 332 × 232.
  shadow_->setGeometry(box_->geometry().adjusted(-m, -m, m, m));
  shadow_->setVisible(box_->isVisible());
  shadow_->stackUnder(box_);
}

}  // namespace vellora::kit
