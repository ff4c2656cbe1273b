/*
 * Lets a screen reader read and operate the grid's tiles and day headers, which have no QObject of
 * their own. Qt asks the factory for an interface to the viewport, and that interface builds its
 * child list from the grid at each call. A child is created when first asked for, registered with
 * Qt and remembered by key. It looks its item up again for each answer, so it turns invalid once
 * the grid no longer finds the key. tilesShownChanged has to follow a change of view, so that
 * clients ask for the children again.
 */
#include "app/views/grid/grid_accessibility.h"

#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_day_headers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <unordered_map>

namespace vellora::views {

namespace {

const QString kGridTileKeyPrefix = QStringLiteral("desktop-tile-");

// Returns the grid only for its own viewport. The last test turns away other child widgets of the
// grid, and null or non-widget objects give null at the first.
DesktopMediaGrid* gridOfViewport(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  auto* grid = qobject_cast<DesktopMediaGrid*>(widget->parentWidget());
  return grid && grid->viewport() == widget ? grid : nullptr;
}

// One tile in view. Holds only the grid and the item key; everything is read from the grid.
class GridTileAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  GridTileAccessible(DesktopMediaGrid* grid, QString key) : grid_(grid), key_(std::move(key)) {}

  // Valid means the grid still has the item, not that the tile is in view. A tile scrolled away
  // can stay valid while rect() is empty and the state says invisible.
  bool isValid() const override { return grid_ && index() >= 0; }
  // With no QObject behind it, Qt can't tie this interface's lifetime to an object. The viewport
  // interface therefore registers it by id and has to delete it by that id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation) const override {
    return {};
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    // Qt caches interfaces per object, so this leads back to the existing list instead of making a
    // second one.
    return grid_ ? QAccessible::queryAccessibleInterface(grid_->viewport()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return grid_->tileLabel(index());
    // An item key "a1" is reported as "desktop-tile-a1".
    if (t == QAccessible::UserText) return kGridTileKeyPrefix + key_;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const std::optional<QRectF> tile = grid_->tileRect(index());
    if (!tile) return {};
    // Rounds outwards to whole pixels so that the tile is fully covered: a top of 5.5 and a height
    // of 20 become 5 and 21. Accessibility clients expect screen coordinates, hence the mapping.
    const QRect local = tile->toAlignedRect();
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const int at = index();
    // Selection is kept by item key but focus is asked by index, so the index has to be current
    // here.
    state.selected = grid_->selection().selected().contains(key_);
    state.focused = grid_->hasTileFocus(at);
    state.invisible = !grid_->tileRect(at).has_value();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast is needed because the action interface is the second base. Qt turns the void
    // pointer straight back into that type, and a plain `this` would point at the wrong subobject.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // The index is looked up at the moment of the press, so the right item opens even if the order
    // changed since the client found this tile.
    if (name == pressAction() && isValid()) grid_->activateIndex(index());
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  const QString& key() const { return key_; }

 private:
  // Positions shift while keys don't: after two insertions ahead of it, an item at 5 is found at
  // 7. Gives -1 when the grid is gone or the key is unknown.
  int index() const {
    if (!grid_) return -1;
    return grid_->indexOfKey(key_).value_or(-1);
  }

  QPointer<DesktopMediaGrid> grid_;
  QString key_;
};

// A day header in view: a heading read by its title, keyed "desktop-grid-day-" + the day key.
// The copy pinned across the top is decoration and not listed.
class GridHeaderAccessible final : public QAccessibleInterface {
 public:
  GridHeaderAccessible(DesktopMediaGrid* grid, QString key) : grid_(grid), key_(std::move(key)) {}

  // Stricter than for a tile: a header is valid only while the grid lists it as shown.
  bool isValid() const override { return shown() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation) const override {
    return {};
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return grid_ ? QAccessible::queryAccessibleInterface(grid_->viewport()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const GridDayHeaders::Shown* header = shown();
    if (!header) return {};
    if (t == QAccessible::Name) return header->title;
    // Returned as the grid supplies it. Unlike the tile's key, nothing is prefixed here.
    if (t == QAccessible::UserText) return key_;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const GridDayHeaders::Shown* header = shown();
    if (!header) return {};
    const QRect local = header->rect.toAlignedRect();
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::Heading; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invalid = !isValid();
    return state;
  }

  const QString& key() const { return key_; }

 private:
  // The pointer leads into the grid's own list, so callers use it at once and never store it. Null
  // when the grid is gone or the header has left the view.
  const GridDayHeaders::Shown* shown() const {
    if (!grid_) return nullptr;
    for (const GridDayHeaders::Shown& header : grid_->dayHeaders().shown()) {
      if (header.key == key_) return &header;
    }
    return nullptr;
  }

  QPointer<DesktopMediaGrid> grid_;
  QString key_;
};

// The viewport: a list of the tiles the last frame showed, in reading order.
class GridViewportAccessible final : public QAccessibleWidget {
 public:
  GridViewportAccessible(QWidget* viewport, DesktopMediaGrid* grid)
      : QAccessibleWidget(viewport, QAccessible::List), grid_(grid) {}
  ~GridViewportAccessible() override {
    // Qt's cache is busy deleting this one; the tiles go after it.
    std::vector<QAccessible::Id> ids;
    for (const auto& [key, id] : tiles_) ids.push_back(id);
    for (const auto& [key, id] : headers_) ids.push_back(id);
    // Deletion is queued because removing more entries now would re-enter the cache. The ids are
    // copied into the lambda, since this object no longer exists when it runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [ids] {
          for (QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
        },
        Qt::QueuedConnection);
  }

  int childCount() const override { return int(entries().size()); }
  // Hands out the same interface for a key as long as it is cached, so clients keep a stable
  // identity while indexes move. Qt owns the interface after registration and the maps hold only
  // its id.
  QAccessibleInterface* child(int index) const override {
    const std::vector<Entry> all = entries();
    // Also covers a destroyed grid, whose entry list is empty. prune() relies on this, as it uses
    // the grid without a check.
    if (index < 0 || index >= int(all.size())) return nullptr;
    prune();
    const Entry& entry = all[std::size_t(index)];
    auto& cache = entry.header ? headers_ : tiles_;
    const auto found = cache.find(entry.key);
    if (found != cache.end()) return QAccessible::accessibleInterface(found->second);
    QAccessibleInterface* made =
        entry.header
            ? static_cast<QAccessibleInterface*>(new GridHeaderAccessible(grid_, entry.key))
            : new GridTileAccessible(grid_, entry.key);
    cache.emplace(entry.key, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  // Matches by kind and key, not by pointer. A child that has left the view, or an interface of
  // another class, gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    QString key;
    bool header = false;
    if (const auto* tile = dynamic_cast<const GridTileAccessible*>(child)) {
      key = tile->key();
    } else if (const auto* heading = dynamic_cast<const GridHeaderAccessible*>(child)) {
      key = heading->key();
      header = true;
    } else {
      return -1;
    }
    const std::vector<Entry> all = entries();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].header == header && all[i].key == key) return int(i);
    }
    return -1;
  }
  // Tiles are not child widgets, so the hit test goes through the entries in reading order. The
  // point is in screen coordinates, as rect() is.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* tile = child(i);
      if (tile && tile->rect().contains(x, y)) return tile;
    }
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return QStringLiteral("DesktopMediaGrid");
    return QAccessibleWidget::text(t);
  }

 private:
  struct Entry {
    bool header = false;
    QString key;
  };
  // The headers and tiles in view in reading order: each header before the tiles of its day.
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    if (!grid_) return out;
    // A merge of two lists that relies on headers being ordered by top, and on keys and indexes
    // running in parallel. With headers at 0 and 300 and tiles at 40, 40 and 340, the result is
    // header, tile, tile, header, tile.
    const auto& headers = grid_->dayHeaders().shown();
    const QStringList& keys = grid_->visibleKeys();
    const std::vector<int>& indexes = grid_->visibleIndexes();
    std::size_t h = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
      const std::optional<QRectF> tile = grid_->tileRect(indexes[std::size_t(i)]);
      const double top = tile ? tile->top() : 0;
      while (h < headers.size() && headers[h].rect.top() <= top) {
        out.push_back({true, headers[h++].key});
      }
      out.push_back({false, keys[i]});
    }
    // Headers placed below the last visible tile's top are still listed.
    for (; h < headers.size(); ++h) out.push_back({true, headers[h].key});
    return out;
  }

  // Tiles and headers that left the view are let go.
  void prune() const {
    // The sweep runs only when more headers are cached than shown, so scrolling doesn't pay for it
    // on each call. Until then a departed header may stay cached and reports itself invalid.
    if (headers_.size() > grid_->dayHeaders().shown().size()) {
      QSet<QString> shownHeaders;
      for (const auto& header : grid_->dayHeaders().shown()) shownHeaders.insert(header.key);
      for (auto it = headers_.begin(); it != headers_.end();) {
        if (shownHeaders.contains(it->first)) {
          ++it;
        } else {
          QAccessible::deleteAccessibleInterface(it->second);
          it = headers_.erase(it);
        }
      }
    }
    // The same threshold for tiles: with 40 cached and 40 in view nothing is swept, with 41 cached
    // the departed ones go.
    if (tiles_.size() <= std::size_t(grid_->visibleKeys().size())) return;
    const QSet<QString> shown(grid_->visibleKeys().begin(), grid_->visibleKeys().end());
    for (auto it = tiles_.begin(); it != tiles_.end();) {
      if (shown.contains(it->first)) {
        ++it;
      } else {
        QAccessible::deleteAccessibleInterface(it->second);
        it = tiles_.erase(it);
      }
    }
  }

  QPointer<DesktopMediaGrid> grid_;
  // Caches from key to Qt's id, apart from each other so that a tile and a header with equal keys
  // can't collide. Mutable because the const child queries fill and prune them.
  mutable std::unordered_map<QString, QAccessible::Id> tiles_;
  mutable std::unordered_map<QString, QAccessible::Id> headers_;
};

// Qt offers objects of many kinds here. Null means this factory doesn't handle the object, which
// leaves it to Qt's other factories.
QAccessibleInterface* gridAccessibleFactory(const QString&, QObject* object) {
  DesktopMediaGrid* grid = gridOfViewport(object);
  return grid ? new GridViewportAccessible(grid->viewport(), grid) : nullptr;
}

}  // namespace

void installGridAccessibility() {
  // The initialiser of a static local runs once, so repeated calls install nothing more.
  static const bool installed = [] {
    QAccessible::installFactory(gridAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

void tilesShownChanged(QWidget* viewport) {
  // Skips building the event when no assistive client is listening.
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(viewport, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&event);
}

}  // namespace vellora::views
