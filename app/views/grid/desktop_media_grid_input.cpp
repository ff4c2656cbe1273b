// The grid's tiles as the user meets them: what each shows, the mouse, the rubber band, the
// keys, hover and the tile drag.

#include "app/kit/base/day_label_messages.h"
#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/grid_navigation.h"
#include "app/kit/mg/grid_navigator.h"
#include "app/kit/mg/hardware_keyboard.h"
#include "app/kit/mg/interactive.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/views/grid/desktop_media_grid.h"

#include "app/views/grid/grid_day_headers.h"
#include "app/views/grid/grid_menu_entries.h"
#include "app/views/grid/tile_drag_feedback.h"
#include "app/views/grid/tile_drag_payload.h"
#include "app/views/grid/tile_painter.h"
#include "app/views/grid/tile_texts.h"
#include "app/views/grid/tile_thumbnails.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>

namespace vellora::views {

void DesktopMediaGrid::setFavourites(QSet<QString> keys) {
  favourites_ = std::move(keys);
  viewport()->update();
}

void DesktopMediaGrid::setCloudBadges(bool on) {
  if (cloudBadges_ == on) return;
  cloudBadges_ = on;
  viewport()->update();
}

void DesktopMediaGrid::setUnavailable(std::function<bool(const QString&)> isUnavailable) {
  isUnavailable_ = std::move(isUnavailable);
  viewport()->update();
}

void DesktopMediaGrid::setRevision(qint64 revision) {
  if (revision_ == revision) return;
  revision_ = revision;
  // The library changed: a picture that could not be had may be there now.
  thumbnails_.forgetFailures();
  viewport()->update();
}

bool DesktopMediaGrid::hasTileFocus(int index) const {
  // The selection remembers its focused key even while another widget has the keyboard, so both
  // must hold. The range test guards the read below.
  if (!hasFocus() || !selection_.focus() || index < 0 ||
      std::size_t(index) >= laidOutItems_.size()) {
    return false;
  }
  return laidOutItems_[std::size_t(index)].key() == *selection_.focus();
}

// Reads the laid-out list without a range check: the index must be one of its items, as the
// indexes of painted tiles are.
TileLook DesktopMediaGrid::tileLook(int index) const {
  const library::MediaEntry& item = laidOutItems_[std::size_t(index)];
  const QString key = item.key();
  const QString name = item.name();
  TileLook look;
  look.video = item.kind() == library::MediaKind::video;
  look.canShowThumbnail = canShowThumbnail(item);
  look.selected = selection_.selected().contains(key);
  // An empty focus compares unequal to any key, so no tile counts as focused then.
  look.focused = hasFocus() && selection_.focus() == key;
  look.hovered = hovered_ == index;
  // Without a function set, every item counts as available.
  look.unavailable = isUnavailable_ && isUnavailable_(key);
  look.favourite = favourites_.contains(key);
  look.cloudBadge = showCloudBadge(cloudBadges_, item);
  look.typeLabel = name.isEmpty() ? QString() : mediaTypeBadge(name);
  if (look.video) look.duration = formatClockDuration(item.duration());
  return look;
}

QString DesktopMediaGrid::tileLabel(int index) const {
  if (index < 0 || std::size_t(index) >= laidOutItems_.size()) return {};
  // Outside a localization scope (a bare grid) there are no words to read.
  const auto texts = l10n::LocalizationScope::lookup<l10n::AppLocalizations>(this);
  if (!texts || !l10n::LocalizationScope::lookup<l10n::QuenfieldLocalizations>(this)) return {};
  const library::MediaEntry& item = laidOutItems_[std::size_t(index)];
  const QString key = item.key();
  // The current time is read at each call, so relative dates in the label are right for the moment
  // it is asked for.
  const kit::RelativeDateFormatter dates =
      kit::relativeDateFormatterOf(this, hourFormat_, QDateTime::currentDateTime());
  return tileAccessibilityLabel(item, favourites_.contains(key),
                                isUnavailable_ && isUnavailable_(key), *texts, dates);
}

std::optional<QRectF> DesktopMediaGrid::elementRect(const QString& elementKey) const {
  static const QString kTilePrefix = QStringLiteral("desktop-tile-");
  static const QString kMarkPrefix = QStringLiteral("desktop-tile-mark-");
  static const QString kCloudPrefix = QStringLiteral("desktop-tile-cloud-");
  enum class Part { tile, mark, cloud } part = Part::tile;
  QString key;
  // The longer prefixes are tried first because they also begin with the tile prefix: tested the
  // other way round, "desktop-tile-mark-x" would be taken for a tile with the key "mark-x".
  if (elementKey.startsWith(kMarkPrefix)) {
    part = Part::mark;
    key = elementKey.mid(kMarkPrefix.size());
  } else if (elementKey.startsWith(kCloudPrefix)) {
    part = Part::cloud;
    key = elementKey.mid(kCloudPrefix.size());
  } else if (elementKey.startsWith(kTilePrefix)) {
    key = elementKey.mid(kTilePrefix.size());
  } else {
    return std::nullopt;
  }
  const std::optional<int> index = indexOfKey(key);
  if (!index) return std::nullopt;
  // Gives nothing when the item's row is scrolled out of view, even though the key is listed.
  const std::optional<QRectF> tile = tileRect(*index);
  if (!tile) return std::nullopt;
  const TileLook look = tileLook(*index);
  switch (part) {
    case Part::tile:
      return tile;
    case Part::mark:
      // The selection mark shows only on a tile that is selected, hovered or focused.
      if (!look.selected && !look.hovered && !look.focused) return std::nullopt;
      return TilePainter::markRect(*tile);
    case Part::cloud:
      if (!look.cloudBadge) return std::nullopt;
      return TilePainter(this).cloudRect(*tile, look);
  }
  return std::nullopt;
}

void DesktopMediaGrid::activateIndex(int index) {
  if (index < 0 || std::size_t(index) >= laidOutItems_.size()) return;
  if (activate_) activate_(laidOutItems_[std::size_t(index)]);
}

// Clicks and the band.

bool DesktopMediaGrid::overPinnedHeader(QPointF position) const {
  // At offset 0 nothing is pinned, as the first header stands in its own place. Once scrolled, y =
  // 43 is over the header and y = 44 is not.
  return groupByDay_ && scrollOffset() > 0 && position.y() < kPinnedHeader;
}

const kit::ItemKeyOrder& DesktopMediaGrid::clickKeys() const {
  return *keyOrder_;
}

bool DesktopMediaGrid::applePlatform() const {
  return kit::isApplePlatformOf(this);
}

void DesktopMediaGrid::requestGridFocus() {
  setFocus(Qt::MouseFocusReason);
}

QList<library::MediaEntry> DesktopMediaGrid::selectedItems() const {
  std::vector<int> indexes;
  indexes.reserve(std::size_t(selection_.selected().size()));
  // The selection is a set without order. Sorting the indexes restores grid order, so tiles 7, 2
  // and 5 come out as 2, 5, 7; selected keys that are not laid out are left out.
  for (const QString& key : selection_.selected()) {
    if (const std::optional<int> index = indexOfKey(key)) indexes.push_back(*index);
  }
  std::sort(indexes.begin(), indexes.end());
  QList<library::MediaEntry> items;
  items.reserve(qsizetype(indexes.size()));
  for (int index : indexes) items.push_back(laidOutItems_[std::size_t(index)]);
  return items;
}

void DesktopMediaGrid::openItemMenu(QPointF globalPosition) {
  if (!menuEntries_) return;
  // The entries are made for the whole selection, in grid order, so the selection must already be
  // the one the menu is meant for.
  std::vector<kit::AppMenuEntry> entries = menuEntries_->entriesFor(selectedItems());
  if (entries.empty()) return;
  if (menuOpener_) {
    menuOpener_(std::move(entries), globalPosition.toPoint());
  } else {
    kit::MgContextMenu::show(this, std::move(entries), globalPosition.toPoint());
  }
}

QSizeF DesktopMediaGrid::bandViewportSize() const {
  return QSizeF(viewport()->size());
}

double DesktopMediaGrid::bandMinExtent() const {
  return verticalScrollBar()->minimum();
}

double DesktopMediaGrid::bandMaxExtent() const {
  return verticalScrollBar()->maximum();
}

bool DesktopMediaGrid::commandHeld() const {
  return applePlatform() ? kit::isMetaPressed() : kit::isControlPressed();
}

bool DesktopMediaGrid::shiftHeld() const {
  return kit::isShiftPressed();
}

// Takes the snapshot that bandUpdated() adds to and bandFinished() restores.
void DesktopMediaGrid::bandStarted() {
  bandActive_ = true;
  selection_.setSavedSelection(selection_.selected());
  // Modifier keys and Escape reach the band wherever the keyboard focus is.
  if (!filteringKeys_) {
    // The flag keeps the filter from being installed twice, and bandFinished() removes it, so the
    // grid sees the application's events only during a band.
    qApp->installEventFilter(this);
    filteringKeys_ = true;
  }
}

// Works out the whole selection anew at each step from the band's rectangle and the snapshot,
// never from the previous step. That is why tiles the band has left are deselected again.
void DesktopMediaGrid::bandUpdated(const MgRubberBandDetails& details) {
  if (!layout_) return;
  // The layout measures x from the first tile, the band from the viewport's edge: a left side of
  // 100 becomes 88.
  const QRectF rect = details.rect.translated(-kLeftInset, 0);
  QSet<QString> keys;
  for (int index : layout_->itemsInRect(rect.left(), rect.top(), rect.right(), rect.bottom())) {
    keys.insert(laidOutItems_[std::size_t(index)].key());
  }
  // With the snapshot {A}, a band over B and C gives A, B, C; drawn back to B alone it gives A, B.
  // Without a modifier the snapshot is left out and only the tiles under the band are selected.
  if ((details.additive || details.extend) && selection_.savedSelection()) {
    keys.unite(*selection_.savedSelection());
  }
  // The keep flags go with the empty anchor and focus, so that a band changes which tiles are
  // selected without moving either.
  selection_.setSelection(std::move(keys), std::nullopt, std::nullopt,
                          kit::SelectionKeep{.anchor = true, .focus = true});
}

void DesktopMediaGrid::bandFinished(bool restore) {
  bandActive_ = false;
  // Only a cancelled band puts the snapshot back. This has to happen before the snapshot is
  // cleared below.
  if (restore && selection_.savedSelection()) {
    selection_.setSelection(*selection_.savedSelection(), std::nullopt, std::nullopt,
                            kit::SelectionKeep{.anchor = true, .focus = true});
  }
  selection_.setSavedSelection(std::nullopt);
  if (filteringKeys_) {
    qApp->removeEventFilter(this);
    filteringKeys_ = false;
  }
}

// During a band this sees the key events of the whole application, whichever widget has the focus.
bool DesktopMediaGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
      // Escape is swallowed only if the band made use of it; otherwise it goes on to the widget it
      // was meant for.
      if (band_->escape()) return true;
    }
    switch (key->key()) {
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Meta:
        // Runs on press and release alike, so adding to the selection switches on or off while the
        // pointer rests.
        band_->reevaluate();
        break;
      default:
        break;
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void DesktopMediaGrid::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // A press that the day headers take reaches neither the clicks nor the band.
  if (dayHeaders_->pressed(event->position(), event->button())) return;
  clicks_.press(*event);
  // Forgets the tile of an earlier press, so that a right press or one on empty space cannot lead
  // to a drag.
  pressedTile_.reset();
  // Only a plain left press, with no other button down, may become a tile drag or a band; a click
  // that opens the context menu may not.
  if (!isMousePress(*event) || event->buttons() != Qt::LeftButton ||
      kit::isContextMenuClick(*event, applePlatform())) {
    return;
  }
  const QPointF position = event->position();
  if (layout_ && !overPinnedHeader(position)) {
    if (const std::optional<GridHit> hit = gridHitAt(*layout_, position, scrollOffset())) {
      // The drag does not start yet: the tile and the place are kept until the pointer has moved
      // far enough.
      pressedTile_ = hit->index;
      pressPosition_ = position;
    }
  }
  // Given presses on tiles too. The band's mayStart callback refuses those, so a tile drag and a
  // band do not start from the same press.
  band_->press(position);
}

// Qt delivers the second press of a double click as a double-click event alone (the scroll
// area ignores it): it is a press like any other, and the clicks tell a double click by its
// timing.
void DesktopMediaGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
}

void DesktopMediaGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPointF position = event->position();
  dayHeaders_->pointerMoved(position);
  // With no button down the move only updates the hover. A tile beneath the pinned header does not
  // count, since the header covers it.
  if (event->buttons() == Qt::NoButton) {
    std::optional<int> over;
    if (layout_ && !overPinnedHeader(position)) {
      if (const std::optional<GridHit> hit = gridHitAt(*layout_, position, scrollOffset())) {
        over = hit->index;
      }
    }
    setHovered(over);
    return;
  }
  // The distance is the sum of both axes: with a start distance of 10, a move of 6 right and 5
  // down makes 11 and starts the drag.
  if (pressedTile_ && dragOutEnabled_ &&
      (position - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
    // The pressed tile is cleared before the drag begins, because the drag runs an event loop of
    // its own and later moves must not start it again.
    startTileDrag(*std::exchange(pressedTile_, std::nullopt));
    return;
  }
  band_->move(position);
}

void DesktopMediaGrid::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The clicks are told of the band before it is released, because bandFinished() clears
  // bandActive_ and the release would then look like an ordinary click.
  clicks_.release(*event, bandActive_);
  pressedTile_.reset();
  band_->release();
}

bool DesktopMediaGrid::viewportEvent(QEvent* event) {
  // No move event follows when the pointer leaves, so without this the last tile would stay
  // hovered.
  if (event->type() == QEvent::Leave) {
    setHovered(std::nullopt);
    dayHeaders_->pointerLeft();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void DesktopMediaGrid::setHovered(std::optional<int> index) {
  // Moves within one tile end here, without a repaint for each of them.
  if (hovered_ == index) return;
  hovered_ = index;
  viewport()->setCursor(index ? Qt::PointingHandCursor : Qt::ArrowCursor);
  viewport()->update();
}

// Keys.

void DesktopMediaGrid::keyPressEvent(QKeyEvent* event) {
  // Escape belongs to the band first; when the band has no use for it, it goes on to the navigator
  // below.
  if (event->key() == Qt::Key_Escape && band_->escape()) {
    event->accept();
    return;
  }
  std::shared_ptr<const kit::GridLayout> shape = navigationLayout();
  // The navigation object belongs to one layout copy. Comparing addresses tells whether a relayout
  // has made a new copy since the last key.
  if (shape && (!navigation_ || &navigation_->layout() != shape.get())) {
    navigation_ = std::make_shared<kit::GridLayoutNavigation>(shape);
  }
  kit::MgGridNavigator::Config config;
  config.navigation = shape ? navigation_.get() : nullptr;
  if (selection_.focus()) {
    // A focused key that is not laid out leaves focusedIndex at its default.
    if (const std::optional<int> index = indexOfKey(*selection_.focus()))
      config.focusedIndex = *index;
  }
  config.onFocusIndex = [this](qsizetype index, bool extend) { focusIndex(index, extend); };
  config.onActivate = [this](qsizetype index) { activateIndex(int(index)); };
  config.pageRows = pageRows();
  const kit::MgGridKeyEvent key{
      event->isAutoRepeat() ? kit::MgGridKeyEvent::Phase::repeat : kit::MgGridKeyEvent::Phase::down,
      event->key()};
  if (kit::MgGridNavigator::handleKey(key, config, layoutDirection(), false) ==
      kit::MgKeyResult::handled) {
    event->accept();
  } else {
    // An ignored key event goes on to the parent widget.
    event->ignore();
  }
}

void DesktopMediaGrid::focusIndex(qsizetype index, bool extend) {
  const QString key = keyOrder_->keyAt(index);
  if (extend) {
    // Extending selects the range up to the key in grid order, which is why it needs keyOrder_;
    // otherwise the key becomes the only selected one.
    selection_.selectRange(key, *keyOrder_);
  } else {
    selection_.selectOnly(key);
  }
  // The jump is made at once, unlike in revealItem(), since a key event does not run inside
  // painting or a relayout.
  revealIndex(int(index));
}

void DesktopMediaGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The focused tile is marked only while the grid has the keyboard focus, so its look changes
  // here.
  viewport()->update();
}

void DesktopMediaGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// The tile drag.

QList<library::MediaEntry> DesktopMediaGrid::draggedItems(const library::MediaEntry& item) const {
  // Dragging an unselected tile takes that tile alone and leaves the selection out of it.
  if (!selection_.selected().contains(item.key())) return {item};
  return selectedItems();
}

void DesktopMediaGrid::startTileDrag(int index) {
  // A running drag handles events, so another start can arrive before it ends; tileDragging_ turns
  // it away.
  if (tileDragging_ || !dragOutEnabled_ || index < 0 ||
      std::size_t(index) >= laidOutItems_.size()) {
    return;
  }
  // A copy, because the list may be replaced while the drag's event loop runs.
  const library::MediaEntry item = laidOutItems_[std::size_t(index)];
  // Becomes null if the grid is destroyed during the drag.
  const QPointer<DesktopMediaGrid> grid(this);
  // The payload asks for the items through a function, so it can outlive the grid: with the grid
  // gone it still carries the item the drag began on.
  auto* payload = new TileDragPayload([grid, item]() -> QList<library::MediaEntry> {
    return grid ? grid->draggedItems(item) : QList<library::MediaEntry>{item};
  });
  const QList<library::MediaEntry> now = draggedItems(item);
  QList<QImage> pictures;
  const double dpr = devicePixelRatioF();
  // The same size in device pixels that paintEvent() looks up, so pictures already loaded for the
  // tiles are found.
  const int edge = layout_ ? int(std::lround(layout_->tileExtent() * dpr)) : 0;
  for (const library::MediaEntry& shown : now.mid(0, TileDragFeedback::kMaxThumbnails)) {
    const QImage* picture = edge > 0 ? thumbnails_.find(shown.key(), edge) : nullptr;
    // A picture that is not loaded leaves an empty image in its place, so the images keep the
    // order of the items.
    pictures.push_back(picture ? *picture : QImage());
  }
  QDrag drag(this);
  // The drag takes ownership of the payload.
  drag.setMimeData(payload);
  // At most kMaxThumbnails pictures are passed, but the count is that of all the dragged items.
  drag.setPixmap(QPixmap::fromImage(TileDragFeedback::paint(pictures, now.size(), this, dpr)));
  // A negative hot spot puts the picture 12 pixels right of and below the pointer, which leaves
  // the drop target visible.
  drag.setHotSpot(QPoint(-12, -12));
  tileDragging_ = true;
  clicks_.dragStarted();
  if (dragRunner_) {
    dragRunner_(drag);
  } else {
    // Copying is the only action offered, so a drop target is not given the choice of moving the
    // items.
    drag.exec(Qt::CopyAction);
  }
  // The grid may have been destroyed during the drag; its members must not be touched then.
  if (!grid) return;
  tileDragging_ = false;
  clicks_.dragEnded();
}

}  // namespace vellora::views
