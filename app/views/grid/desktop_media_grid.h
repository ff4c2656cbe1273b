#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/kit/mg/selection_model.h"
#include "app/l10n/hour_format.h"
#include "app/library/index_item_list.h"
#include "app/library/library_index_lookups.h"
#include "app/views/data/section_items.h"
#include "app/views/grid/day_header.h"
#include "app/views/grid/day_sections.h"
#include "app/views/grid/grid_clicks.h"
#include "app/views/grid/grid_layout.h"
#include "app/views/grid/grid_scroll_anchor.h"
#include "app/views/grid/rubber_band_region.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDrag;

namespace vellora::kit {
class GridLayoutNavigation;
class MgScrollbar;
struct GridLayout;
}  // namespace vellora::kit

namespace vellora::views {

class GridDayHeaders;
class GridMenuEntries;
class TileThumbnails;
struct TileLook;

// The scrolling grid of one section's items: one painted viewport that draws the tiles of the
// rows it shows (no widget per tile), over a GridLayout rebuilt only when the item list, the
// column count or the width changes, at most once per frame. Across a relayout it keeps the
// reader's place (the focused item when it shows, else the item 45 px below the top); scroll
// corrections are jumps made after the frame. Thumbnails come through TileThumbnails, asked
// after each frame for the tiles shown without one.
//
// The grid selects by mouse (GridClicks), by a rubber band on empty space and by the keyboard
// navigator's keys; a press on a tile that moves starts a drag of the tile, or of the selection
// when the tile is selected. Each visible tile is an accessibility child of the viewport.
//
// Created when its section is shown (scroll position 0, no layout) and destroyed when the
// window shows another; the selection and the thumbnails must outlive it. UI thread only.
class DesktopMediaGrid : public QAbstractScrollArea, private GridClickHost, private BandScroll {
  Q_OBJECT

 public:
  // A press this close to the right edge (over the scrollbar) never starts a band.
  static constexpr double kBandEdge = 14;
  // The pinned day header's height over the content.
  static constexpr double kPinnedHeader = 44;

  static constexpr int kLeftInset = 12;
  static constexpr int kRightInset = 16;
  static constexpr int kBottomInset = 16;

  DesktopMediaGrid(kit::SelectionModel& selection, TileThumbnails& thumbnails,
                   QWidget* parent = nullptr);
  ~DesktopMediaGrid() override;

  // The section's items in display order, taken as they are (a list read from its end is not
  // copied); a list that is not the laid-out one, or read the other way, is new content.
  void setItems(SectionItems items);
  void setItems(library::IndexItemList items) { setItems(SectionItems(std::move(items))); }
  // The zoom step's tile size: 96, 128, 176, 240 or 320.
  void setTileSize(int tileSize);
  void setGroupByDay(bool groupByDay);
  // The section's own day titles (the trash's), used over the default ones.
  void setDayTitleFunction(DayTitleFunction title);
  // The section's remembered item: focused and revealed once a layout holds items.
  void setPendingReveal(std::optional<QString> key) { pendingRevealKey_ = std::move(key); }
  // The section's favourites, the cloud-badge setting and which items cannot be reached (the
  // file missing or its folder unavailable): what the tiles show.
  void setFavourites(QSet<QString> keys);
  void setCloudBadges(bool on);
  void setUnavailable(std::function<bool(const QString& key)> isUnavailable);
  // Whether tiles can be dragged out (not in Hidden nor the Cloud Trash); with it a click on a
  // selected item of a multiple selection waits for the release before it selects it alone.
  void setDragOutEnabled(bool enabled) { dragOutEnabled_ = enabled; }
  // Opens an item in the viewer (a double click, Enter, Space, the screen reader's action).
  void setActivateItem(std::function<void(const library::MediaEntry&)> activate) {
    activate_ = std::move(activate);
  }
  // The window's entries of the context menu; none: no menu. Not owned.
  void setMenuEntries(GridMenuEntries* entries) { menuEntries_ = entries; }
  // Shows a menu at a global position (the kit's context menu unless replaced).
  using MenuOpener = std::function<void(std::vector<kit::AppMenuEntry>, QPoint)>;
  void setMenuOpener(MenuOpener opener) { menuOpener_ = std::move(opener); }
  // Runs a tile drag (QDrag::exec unless replaced).
  using DragRunner = std::function<void(QDrag&)>;
  void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }
  // The library's revision: every change repaints the tiles.
  void setRevision(qint64 revision);
  // The clock of the times the screen reader reads.
  void setHourFormat(l10n::TimeFormat format) { hourFormat_ = format; }

  // Moves the focus to the item and reveals it after the next frame; nothing for a key not
  // listed.
  void revealItem(const QString& key);
  // Scrolls the least distance that shows the item's row whole (below the pinned day header
  // when grouping), by a jump.
  void revealIndex(int index);

  // Runs the layout step for the viewport's current size (the frame does it on its own).
  void build();

  const std::shared_ptr<const GridLayout>& layout() const { return layout_; }
  // The layout in the kit's shape, for the keyboard navigator: made on first use after each
  // relayout (a copy of the rows), so that layouts nobody navigates cost nothing more.
  std::shared_ptr<const kit::GridLayout> navigationLayout() const;
  const SectionItems& items() const { return items_; }
  const kit::SelectionModel& selection() const { return selection_; }
  std::optional<int> indexOfKey(const QString& key) const;
  double scrollOffset() const;
  // The thumbnail size tiles ask for: 256, 384 or 512 (tile extent × device pixel ratio).
  int thumbnailSize() const;
  // Rows per page for the keyboard navigator.
  int pageRows() const;
  int layoutBuilds() const { return builds_; }
  // Whether a step queued after the last frame (a jump, a reveal, the prune of the selection)
  // has still to run on a later turn of the event loop.
  bool afterFramePending() const { return afterFrameQueued_; }
  kit::MgScrollbar* scrollbar() const { return scrollbar_; }
  GridDayHeaders& dayHeaders() const { return *dayHeaders_; }
  // The month of the content at the top for a scroll offset (the scrollbar bubble's text).
  std::optional<QString> monthLabelAt(double offset) const;
  // The item keys of the tiles the last frame showed (the accessibility children).
  const QStringList& visibleKeys() const { return visibleKeys_; }
  // The indexes of those tiles, in the same order.
  const std::vector<int>& visibleIndexes() const { return visibleIndexes_; }
  // The tile of an item in viewport coordinates, when its row shows.
  std::optional<QRectF> tileRect(int index) const;
  // An element of a tile in view by its key: "desktop-tile-", "desktop-tile-mark-" or
  // "desktop-tile-cloud-" followed by the item key. Only what the tile shows now is found.
  std::optional<QRectF> elementRect(const QString& elementKey) const;
  // What the tile of an item shows now.
  TileLook tileLook(int index) const;
  // The screen reader's text of an item's tile.
  QString tileLabel(int index) const;
  bool hasTileFocus(int index) const;
  void activateIndex(int index) override;
  std::optional<int> hoveredIndex() const { return hovered_; }

  RubberBandRegion& rubberBand() { return *band_; }
  bool bandActive() const { return bandActive_; }
  // Starts the drag of an item's tile: the tile alone, or the selection when it is selected.
  void startTileDrag(int index);
  // The items a drag from the tile carries, in grid order.
  QList<library::MediaEntry> draggedItems(const library::MediaEntry& item) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // GridClickHost
  const GridLayout* clickLayout() const override { return layout_.get(); }
  double clickScrollOffset() const override { return scrollOffset(); }
  bool overPinnedHeader(QPointF position) const override;
  const kit::ItemKeyOrder& clickKeys() const override;
  bool dragOutEnabled() const override { return dragOutEnabled_; }
  bool applePlatform() const override;
  void requestGridFocus() override;
  void openItemMenu(QPointF globalPosition) override;
  // BandScroll
  QSizeF bandViewportSize() const override;
  std::optional<double> bandScrollOffset() const override { return scrollOffset(); }
  double bandMinExtent() const override;
  double bandMaxExtent() const override;
  void bandJumpTo(double offset) override { jumpTo(offset); }
  bool commandHeld() const override;
  bool shiftHeld() const override;

  void bandStarted();
  void bandUpdated(const MgRubberBandDetails& details);
  void bandFinished(bool restore);
  void setHovered(std::optional<int> index);
  void focusIndex(qsizetype index, bool extend);
  QList<library::MediaEntry> selectedItems() const;

  double tileAreaWidth() const;
  void updateScrollRange();
  void afterFrame();
  void scheduleAfterFrame();
  void jumpTo(double offset);

  kit::SelectionModel& selection_;
  TileThumbnails& thumbnails_;
  kit::MgScrollbar* scrollbar_ = nullptr;
  std::unique_ptr<GridDayHeaders> dayHeaders_;

  SectionItems items_;
  int tileSize_ = 176;
  bool groupByDay_ = true;

  std::shared_ptr<const GridLayout> layout_;
  SectionItems laidOutItems_;
  bool hasLaidOutItems_ = false;
  std::shared_ptr<const DaySections> sections_;  // of laidOutItems_, for the current grouping
  double laidOutTileSize_ = 0;
  double viewportHeight_ = 0;
  mutable std::optional<library::KeyPositions> keyPositions_;
  mutable std::shared_ptr<const kit::GridLayout>
      navigationLayout_;  // of laidOutItems_, on first use

  std::optional<double> pendingJump_;
  std::optional<QString> pendingJumpKey_;
  std::optional<QString> pendingRevealKey_;
  std::optional<int> pendingRevealIndex_;
  bool pruneAfterFrame_ = false;
  bool afterFrameQueued_ = false;
  int builds_ = 0;
  bool paintTraced_ = false;
  QStringList visibleKeys_;
  std::vector<int> visibleIndexes_;

  QSet<QString> favourites_;
  bool cloudBadges_ = false;
  std::function<bool(const QString&)> isUnavailable_;
  bool dragOutEnabled_ = true;
  std::function<void(const library::MediaEntry&)> activate_;
  GridMenuEntries* menuEntries_ = nullptr;
  MenuOpener menuOpener_;
  DragRunner dragRunner_;
  qint64 revision_ = 0;
  l10n::TimeFormat hourFormat_ = l10n::TimeFormat::full;

  class KeyOrder;
  std::unique_ptr<kit::ItemKeyOrder> keyOrder_;
  GridClicks clicks_;
  std::unique_ptr<RubberBandRegion> band_;
  bool bandActive_ = false;
  bool filteringKeys_ = false;
  std::optional<int> hovered_;
  std::optional<int> pressedTile_;  // a press on a tile that may turn into a drag
  QPointF pressPosition_;
  bool tileDragging_ = false;
  mutable std::shared_ptr<const kit::GridLayoutNavigation> navigation_;
  // The tiles' marks and badges, drawn once for the palette and device pixel ratio in use.
  QHash<QString, QPixmap> tileSprites_;
  double spritesRatio_ = 0;
};

}  // namespace vellora::views
