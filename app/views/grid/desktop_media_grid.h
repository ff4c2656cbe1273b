#pragma once

#include "app/library/index_item_list.h"
#include "app/library/library_index_lookups.h"
#include "app/views/grid/day_sections.h"
#include "app/views/grid/grid_layout.h"
#include "app/views/grid/grid_scroll_anchor.h"

#include <QAbstractScrollArea>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::kit {
class MgScrollbar;
class SelectionModel;
struct GridLayout;
}  // namespace vellora::kit

namespace vellora::views {

class TileThumbnails;

// The scrolling grid of one section's items: one painted viewport that draws the tiles of the
// rows it shows (no widget per tile), over a GridLayout rebuilt only when the item list, the
// column count or the width changes, at most once per frame. Across a relayout it keeps the
// reader's place (the focused item when it shows, else the item 45 px below the top); scroll
// corrections are jumps made after the frame. Thumbnails come through TileThumbnails, asked
// after each frame for the tiles shown without one.
//
// Created when its section is shown (scroll position 0, no layout) and destroyed when the
// window shows another; the selection and the thumbnails must outlive it. UI thread only.
class DesktopMediaGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kLeftInset = 12;
  static constexpr int kRightInset = 16;
  static constexpr int kBottomInset = 16;

  DesktopMediaGrid(kit::SelectionModel& selection, TileThumbnails& thumbnails,
                   QWidget* parent = nullptr);
  ~DesktopMediaGrid() override;

  // The section's items in display order; a list that is not the laid-out one is new content.
  void setItems(library::IndexItemList items);
  // The zoom step's tile size: 96, 128, 176, 240 or 320.
  void setTileSize(int tileSize);
  void setGroupByDay(bool groupByDay);
  // The section's remembered item: focused and revealed once a layout holds items.
  void setPendingReveal(std::optional<QString> key) { pendingRevealKey_ = std::move(key); }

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
  const library::IndexItemList& items() const { return items_; }
  std::optional<int> indexOfKey(const QString& key) const;
  double scrollOffset() const;
  // The thumbnail size tiles ask for: 256, 384 or 512 (tile extent × device pixel ratio).
  int thumbnailSize() const;
  // Rows per page for the keyboard navigator.
  int pageRows() const;
  int layoutBuilds() const { return builds_; }
  kit::MgScrollbar* scrollbar() const { return scrollbar_; }
  // The item keys of the tiles the last frame showed (the accessibility children).
  const QStringList& visibleKeys() const { return visibleKeys_; }
  // The tile of an item in viewport coordinates, when its row shows.
  std::optional<QRectF> tileRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  double tileAreaWidth() const;
  void updateScrollRange();
  void afterFrame();
  void scheduleAfterFrame();
  void jumpTo(double offset);
  void paintHeader(QPainter& painter, const GridEntry& entry, double top, double width);

  kit::SelectionModel& selection_;
  TileThumbnails& thumbnails_;
  kit::MgScrollbar* scrollbar_ = nullptr;

  library::IndexItemList items_;
  int tileSize_ = 176;
  bool groupByDay_ = true;

  std::shared_ptr<const GridLayout> layout_;
  library::IndexItemList laidOutItems_;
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
  QStringList visibleKeys_;
};

}  // namespace vellora::views
