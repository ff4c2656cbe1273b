/*
 * Turns mouse presses and releases into selection changes, focus requests, menus and opened items.
 * A press is resolved to a tile, then tested as context click, corner, Control, Shift and plain
 * click, and the first match decides. A press on a multiple selection or on empty space may leave
 * its effect to the release, which applies it only if the pointer hardly moved. A drag reported in
 * between cancels the waiting collapse.
 */
#include "app/views/grid/grid_clicks.h"

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/selection_model.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_layout.h"
#include "app/views/grid/selection_steps.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPointingDevice>

namespace vellora::views {

namespace {

double gridClicksDistance(QPointF a, QPointF b) {
  return QLineF(a, b).length();
}

}  // namespace

bool isMousePress(const QMouseEvent& event) {
  // An event without a device counts as a mouse press.
  const QPointingDevice* device = event.pointingDevice();
  const QInputDevice::DeviceType type = device ? device->type() : QInputDevice::DeviceType::Mouse;
  return type == QInputDevice::DeviceType::Mouse || type == QInputDevice::DeviceType::TouchPad;
}

std::optional<GridHit> gridHitAt(const GridLayout& layout, QPointF position, double scrollOffset) {
  const double x = position.x() - DesktopMediaGrid::kLeftInset;
  const double y = position.y() + scrollOffset;
  const std::optional<int> index = layout.tileAt(x, y);
  if (!index) return std::nullopt;
  const int row = layout.rowOfItem(*index);
  const int column = *index - layout.entry(row).firstIndex;
  // With a stride of 100, column 2 and a row offset of 300, the layout point (230, 315) lies at
  // (30, 15) in its tile.
  return GridHit{*index, QPointF(x - column * layout.stride(), y - layout.offset(row))};
}

void GridClicks::press(const QMouseEvent& event) {
  if (!isMousePress(event)) return;
  const GridLayout* layout = host_.clickLayout();
  if (!layout) return;
  const QPointF position = event.position();
  // Cleared before the pinned header returns, so a press there can't leave an older empty press
  // for the release to act on.
  emptyPress_.reset();
  if (host_.overPinnedHeader(position)) return;
  const double offset = host_.clickScrollOffset();
  const std::optional<GridHit> hit = gridHitAt(*layout, position, offset);
  pending_.reset();
  dragOut_ = false;
  const bool contextClick = kit::isContextMenuClick(event, host_.applePlatform());

  if (!hit) {
    if (contextClick || event.buttons() != Qt::LeftButton) return;
    const int row = layout->rowAtOffset(position.y() + offset);
    if (row >= 0 && row < layout->entryCount() && layout->isHeader(row)) return;
    emptyPress_ = position;
    host_.requestGridFocus();
    return;
  }

  host_.requestGridFocus();
  const QString key = host_.clickKeys().keyAt(hit->index);
  if (contextClick) {
    // A context click inside the selection keeps it whole. Outside it, the item is selected first,
    // because the menu acts on the selection.
    if (!selection_.selected().contains(key)) selection_.selectOnly(key);
    host_.openItemMenu(event.globalPosition());
    return;
  }
  if (event.buttons() != Qt::LeftButton) return;

  const auto toggled = [&] {
    QSet<QString> keys = selection_.selected();
    // remove() is false for an absent key, which is then added: with a and b selected, b leaves a,
    // and c gives all three.
    if (!keys.remove(key)) keys.insert(key);
    return keys;
  };
  if (hit->inTile.x() <= kMarkZone && hit->inTile.y() <= kMarkZone) {
    selection_.setSelection(toggled(), std::nullopt, key, kit::SelectionKeep{.anchor = true});
    // Forgotten so that a quick plain click afterwards isn't taken for the second half of a double
    // click.
    lastClickKey_.reset();
    return;
  }
  // Qt reports the Command key of Apple keyboards as Control, like Control elsewhere.
  if (event.modifiers() & Qt::ControlModifier) {
    selection_.setSelection(toggled(), key, key);
    lastClickKey_.reset();
    return;
  }
  if (event.modifiers() & Qt::ShiftModifier) {
    selection_.selectRange(key, host_.clickKeys());
    lastClickKey_.reset();
    return;
  }
  const quint64 time = event.timestamp();
  // The order test guards the unsigned subtraction, which would wrap for an earlier timestamp.
  // Clicks at 1000 and 1400 pair up, at 1000 and 1401 they don't.
  const bool doubleClick =
      lastClickKey_ == key && time >= lastClickTime_ && time - lastClickTime_ <= kDoubleClickMs;
  if (host_.dragOutEnabled() && !doubleClick && selection_.selected().contains(key) &&
      selection_.selected().size() >= 2) {
    pending_ = Pending{key, position};
    moveFocus(selection_, key);
  } else {
    selection_.selectOnly(key);
  }
  // Cleared after a double click, so a third quick click starts afresh and doesn't open the item
  // again.
  lastClickKey_ = doubleClick ? std::nullopt : std::optional<QString>(key);
  lastClickTime_ = time;
  if (doubleClick) host_.activateIndex(hit->index);
}

void GridClicks::release(const QMouseEvent& event, bool bandActive) {
  const QPointF position = event.position();
  // The exchange empties the pending click whatever the outcome. A move of (3, 2) is about 3.6 px
  // and collapses the selection, (3, 3) is about 4.2 and doesn't.
  if (const std::optional<Pending> pending = std::exchange(pending_, std::nullopt)) {
    if (!dragOut_ && gridClicksDistance(position, pending->position) <= kClickSlop) {
      selection_.selectOnly(pending->key);
    }
  }
  if (const std::optional<QPointF> empty = std::exchange(emptyPress_, std::nullopt)) {
    const bool modified =
        event.modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::ShiftModifier);
    // A band or a held modifier leaves the selection as it is.
    if (!bandActive && !modified && gridClicksDistance(position, *empty) <= kClickSlop) {
      // Cleared, the focus kept.
      selection_.setSelection({}, std::nullopt, std::nullopt, kit::SelectionKeep{.focus = true});
    }
  }
}

void GridClicks::dragStarted() {
  dragOut_ = true;
  pending_.reset();
}

}  // namespace vellora::views
