/*
 * Shows one album as either a sidebar item or a name field, depending on whether the shared
 * editing value names the album. Each change of that value runs rebuild(), which puts up one face
 * and discards the other, so item_ and field_ are never both set once it is done. The item's
 * presses, moves and keys reach the row through an event filter, which turns them into a rename or
 * an outgoing drag. Incoming drags are judged by accepts() at enter, at move and again at the
 * drop, and what they carry goes to the callbacks in the config.
 */
#include "app/views/sidebar/sidebar_album_row.h"

#include "app/kit/mg/sidebar_item.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/views/grid/tile_drag_payload.h"
#include "app/views/sidebar/album_drag_data.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vellora::views {
namespace {

constexpr double kAlbumDragPaddingX = 10;
constexpr double kAlbumDragPaddingY = 6;
constexpr double kAlbumDragRadius = 6;

// A press that counts towards a double click: the primary button alone, by a mouse or a
// touchpad, not made up from touch.
bool isPrimaryMousePress(const QMouseEvent& event) {
  // buttons() holds every button that is down, so a left press while the right button is held
  // fails here too.
  if (event.buttons() != Qt::LeftButton || event.source() != Qt::MouseEventNotSynthesized) {
    return false;
  }
  const QInputDevice* device = event.device();
  // An event that names no device is let through; one from a stylus or a touch screen is not.
  return !device || device->type() == QInputDevice::DeviceType::Mouse ||
         device->type() == QInputDevice::DeviceType::TouchPad;
}

}  // namespace

// The accent outline over the item's box while an accepted drag hovers; lets the pointer
// through.
class SidebarAlbumRow::DropOutline : public QWidget {
 public:
  explicit DropOutline(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path. Moving the path in by half the width, 1 px for a border of 2,
    // keeps the whole stroke inside the widget instead of clipping its outer half.
    const double half = kDropBorderWidth / 2;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kDropBorderRadius,
                       kDropBorderRadius);
    painter.strokePath(box, QPen(kit::QfPalette::of(this).accent().toQColor(), kDropBorderWidth));
  }
};

SidebarAlbumRow::SidebarAlbumRow(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  Q_ASSERT(config_.editing);
  setObjectName(QStringLiteral("sidebar-album-%1").arg(config_.album.id));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Has to exist before the first rebuild(), because showItem() raises it.
  outline_ = new DropOutline(this);
  editingChanges_ =
      config_.editing->changes().listen([this](const std::optional<qint64>&) { rebuild(); });
  rebuild();
}

SidebarAlbumRow::~SidebarAlbumRow() = default;

// Only writes the shared value. The face changes when that change comes back through the listener
// set up in the constructor.
void SidebarAlbumRow::startEditing() {
  config_.editing->set(config_.album.id);
}

// Can run any number of times: showItem() and showField() return at once when their face is
// already up, so a change that concerns other albums costs this row nothing.
void SidebarAlbumRow::rebuild() {
  if (config_.editing->value() == config_.album.id) {
    showField();
  } else {
    showItem();
  }
}

// The face going away is deleted later: a commit of the field, or a key on the item, may be
// what made the row rebuild.
void SidebarAlbumRow::showItem() {
  if (item_) return;
  setDropHovered(false);
  if (field_) {
    field_->hide();
    field_->deleteLater();
    field_ = nullptr;
  }
  const QString countText = itemCountText();
  kit::MgSidebarItem::Config item;
  item.label = config_.album.name;
  item.icon = kit::QfIcons::album;
  if (config_.album.itemCount >= 1) item.count = config_.album.itemCount;
  item.countLabel = countText;
  item.selected = config_.selected;
  item.onTap = config_.onTap;
  item.menuItems = config_.menuItems;
  item_ = new kit::MgSidebarItem(std::move(item), this);
  item_->setAccessibleDescription(countText);
  // Key and mouse events go to the item, not to the row. Without the filter F2, the double press
  // and the start of a drag would all go unnoticed.
  item_->installEventFilter(this);
  layout()->addWidget(item_);
  // Qt does not show a child that is added to a parent already on screen. Before the row's own
  // first show this is not needed, as showing the row shows its children.
  if (isVisible()) item_->show();
  setAcceptDrops(true);
  // A new child is stacked above its siblings, so each new item would cover the outline.
  outline_->raise();
}

void SidebarAlbumRow::showField() {
  if (field_) return;
  // Comes before item_ is cleared, so that the hover state and the outline are reset while the
  // item is still there.
  setDropHovered(false);
  setAcceptDrops(false);
  // A press or drag start noted on the old item must not pair with an event on the item built
  // after the edit.
  lastPressMs_.reset();
  dragFrom_.reset();
  if (item_) {
    // The item lives on until the event loop deletes it, so the filter is taken off now.
    item_->removeEventFilter(this);
    item_->hide();
    item_->deleteLater();
    item_ = nullptr;
  }
  field_ = new InlineNameField(config_.album.id, config_.album.name, *config_.editing,
                               config_.onRename, this);
  layout()->addWidget(field_);
  if (isVisible()) field_->show();
}

// The count goes in twice: as a number, and as text written by the default locale, where 1234
// becomes "1,234" in US English.
QString SidebarAlbumRow::itemCountText() const {
  const qint64 count = config_.album.itemCount;
  return l10n::AppLocalizations::of(this)->itemCount(count, QLocale().toString(count));
}

// Returning true keeps an event from the item, which happens for F2 and for the move that starts a
// drag. Everything else is only observed and passed on.
bool SidebarAlbumRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != item_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        startEditing();
        return true;
      }
      break;
    case QEvent::MouseButtonPress: {
      // Seen before the item, which still gets the press and selects the album.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (isPrimaryMousePress(*mouse)) {
        dragFrom_ = mouse->position().toPoint();
        notePress(mouse->timestamp());
      }
      break;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and
      // 4 down is enough. dragFrom_ is set only by a primary press, so a move after any other
      // press starts nothing.
      if (dragFrom_ && (mouse->buttons() & Qt::LeftButton) &&
          (mouse->position().toPoint() - *dragFrom_).manhattanLength() >=
              QApplication::startDragDistance()) {
        // Cleared first, because startDrag() runs a nested event loop and further moves must not
        // start from the same press. Nothing of the row is touched afterwards, as it may be gone
        // by then.
        dragFrom_.reset();
        startDrag();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      dragFrom_.reset();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// Stores this press and compares it with the one before. Presses at 1000 and 1400 ms are 400 apart
// and start a rename; at 1000 and 1401 they do not, and 1401 becomes the first press of a possible
// new pair. A timestamp that runs backwards is ruled out before the subtraction, which would wrap
// around in unsigned arithmetic.
void SidebarAlbumRow::notePress(quint64 timestampMs) {
  const std::optional<quint64> last = std::exchange(lastPressMs_, timestampMs);
  if (!last || timestampMs < *last || timestampMs - *last > quint64(kDoubleClickMs)) return;
  // Forgets the pair, so that a quick third press counts as a first one.
  lastPressMs_.reset();
  // After the current frame, so that the press (and the selection it makes) ends first.
  QTimer::singleShot(0, this, [this] { startEditing(); });
}

void SidebarAlbumRow::startDrag() {
  if (dragging_) return;
  dragging_ = true;
  // exec() returns only when the drag ends, and the row can be deleted meanwhile. The pointer then
  // reads null and dragging_ is left alone.
  const QPointer<SidebarAlbumRow> self(this);
  auto* drag = new QDrag(this);
  drag->setMimeData(dragData());
  const QPixmap picture = dragPicture();
  drag->setPixmap(picture);
  // The negative x sets the picture 12 px to the right of the pointer.
  drag->setHotSpot(QPoint(-12, picture.height() / int(picture.devicePixelRatio()) / 2));
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  if (self) dragging_ = false;
}

QMimeData* SidebarAlbumRow::dragData() const {
  return AlbumDragData{config_.album.id}.toMimeData();
}

QPixmap SidebarAlbumRow::dragPicture() const {
  const kit::QfTextStyle style = kit::QfTypography::label13(this);
  const QFont font = style.toFont();
  const QFontMetricsF metrics(font);
  // Rounding up keeps the text from being cut: a name 80.3 wide gives 81 + 2 * 10 = 101.
  const QSizeF size(
      std::ceil(metrics.horizontalAdvance(config_.album.name)) + 2 * kAlbumDragPaddingX,
      std::ceil(metrics.height()) + 2 * kAlbumDragPaddingY);
  const qreal dpr = devicePixelRatioF();
  // Allocated in device pixels; once the ratio is set, the painter works in logical ones, so the
  // drawing below uses size as it is.
  QPixmap picture((size * dpr).toSize());
  picture.setDevicePixelRatio(dpr);
  // A new pixmap's content is undefined, and the corners outside the rounded box must stay clear.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const kit::QfPalette& palette = kit::QfPalette::of(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.menuFill().toQColor());
  painter.drawRoundedRect(QRectF(QPointF(), size), kAlbumDragRadius, kAlbumDragRadius);
  painter.setFont(font);
  painter.setPen(palette.text().toQColor());
  painter.drawText(QRectF(QPointF(), size), Qt::AlignCenter, config_.album.name);
  return picture;
}

// Refuses everything while the name is edited, and the row's own album, so that a row cannot be
// dropped on itself. Tiles are looked for first.
bool SidebarAlbumRow::accepts(const QMimeData* data) const {
  if (field_ || !data) return false;
  if (TileDragPayload::of(data)) return true;
  const std::optional<AlbumDragData> album = AlbumDragData::of(data);
  return album && album->albumId != config_.album.id;
}

void SidebarAlbumRow::dragEnterEvent(QDragEnterEvent* event) {
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setDropHovered(true);
}

void SidebarAlbumRow::dragMoveEvent(QDragMoveEvent* event) {
  // Asked again on every move, since the answer can change while the drag hovers.
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void SidebarAlbumRow::dragLeaveEvent(QDragLeaveEvent* event) {
  setDropHovered(false);
  QWidget::dragLeaveEvent(event);
}

void SidebarAlbumRow::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the outline is taken down here, even when the drop is
  // then refused.
  setDropHovered(false);
  const QMimeData* data = event->mimeData();
  if (!accepts(data)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Read at the drop, not when the drag came in.
  if (const TileDragPayload* tiles = TileDragPayload::of(data)) {
    // Tiles win if the data also holds an album. The drop counts as accepted even when no callback
    // is set.
    QStringList keys;
    for (const library::MediaEntry& item : tiles->items()) keys << item.key();
    if (config_.onDropItems) config_.onDropItems(keys);
  } else if (const std::optional<AlbumDragData> album = AlbumDragData::of(data)) {
    if (config_.onDropAlbum) config_.onDropAlbum(album->albumId);
  }
}

// Keeps the flag, the outline and the item's label in step. While hovered, the label says what a
// drop would do; afterwards it is the album's name again.
void SidebarAlbumRow::setDropHovered(bool hovered) {
  if (hovered == dropHovered_) return;
  dropHovered_ = hovered;
  outline_->setVisible(hovered);
  if (item_) {
    item_->setSemanticsLabel(
        hovered ? l10n::AppLocalizations::of(this)->dropToAddToAlbum(config_.album.name)
                : config_.album.name);
  }
}

void SidebarAlbumRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The outline is in no layout, so it is sized by hand, and only to the height of the item's box,
  // not of the whole row.
  outline_->setGeometry(0, 0, width(), kit::MgSidebarItem::kBoxHeight);
}

}  // namespace vellora::views
