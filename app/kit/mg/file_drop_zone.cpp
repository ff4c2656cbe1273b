/*
 * Wraps a child widget and shows a hint over it while files are dragged across. The
 * MgFileDropTarget made in the constructor drives it: entering and leaving go to setDragging(),
 * which shows or hides the overlay, and a drop with entries goes on to onDrop_. The overlay lies
 * outside the layout, so its geometry is set by hand, both when dragging changes and on resize.
 */
#include "app/kit/mg/file_drop_zone.h"

#include "app/kit/mg/drop_target_painter.h"
#include "app/kit/mg/file_drop_target.h"
#include "app/kit/mg/soft_shadow.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

constexpr int kShadowRoom = 16;

// The outline over the whole zone and the hint card in its centre.
class DropOverlay : public QWidget {
 public:
  DropOverlay(QString hint, QWidget* parent) : QWidget(parent) {
    // Without this the overlay would take the pointer events meant for the child beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new QWidget(this);
    card_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* inside = new QVBoxLayout(card_);
    inside->setContentsMargins(12, 8, 12, 8);
    label_ = new MgStyledLabel(
        std::move(hint), [](const QWidget* place) { return QfTypography::title14(place); }, card_);
    inside->addWidget(label_);
    layout->addWidget(card_, 0, Qt::AlignCenter);
  }

  QWidget* card() const { return card_; }

 protected:
  // Paints from back to front: outline, shadow, card. The card widget is a plain QWidget that only
  // gives the place and size; Qt paints the label afterwards, as a child, on top of the panel
  // drawn here.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QfPalette& palette = QfPalette::of(this);
    DropTargetPainter{palette.accent(), palette.selectionFill()}.paint(painter, QRectF(rect()));
    // The card is a direct child, so its geometry is already in the overlay's coordinates.
    const QRectF card(card_->geometry());
    paintSoftShadow(painter, card, 8, palette.text().withAlpha(0.16), 4, kShadowRoom);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.panel().toQColor());
    painter.drawRoundedRect(card, 8, 8);
  }

 private:
  QWidget* card_;
  MgStyledLabel* label_;
};

}  // namespace

MgFileDropZone::MgFileDropZone(QWidget* child, QString hint, OnDrop onDrop, QWidget* parent)
    : QWidget(parent), child_(child), onDrop_(std::move(onDrop)) {
  setObjectName(QStringLiteral("MgFileDropZone"));
  setAccessibleName(
      l10n::marrowgateLocalizationsOrEnglish(parent ? parent : this)->dropZoneLabel());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_) layout->addWidget(child_);
  overlay_ = new DropOverlay(std::move(hint), this);
  overlay_->hide();
  // The target makes the zone its QObject parent, which owns it, so no pointer is kept and the
  // captured this outlives the callbacks' owner.
  new MgFileDropTarget(this, {.entered = [this] { setDragging(true); },
                              .exited = [this] { setDragging(false); },
                              .dropped =
                                  [this](std::vector<MgDroppedFile> files, QPointF position) {
                                    setDragging(false);
                                    // The list is empty when no dropped URL was a usable local
                                    // path.
                                    if (!files.empty() && onDrop_)
                                      onDrop_(std::move(files), position);
                                  }});
}

void MgFileDropZone::setDragging(bool dragging) {
  // An exit followed by its drop asks for false twice; the second request ends here.
  if (dragging == dragging_) return;
  dragging_ = dragging;
  overlay_->setGeometry(rect());
  overlay_->setVisible(dragging);
  // Raised on each showing, so that siblings added or raised since then don't cover it.
  if (dragging) overlay_->raise();
}

void MgFileDropZone::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  overlay_->setGeometry(rect());
}

}  // namespace vellora::kit
