/*
 * Lays out, paints and scrolls the media grid in a single viewport. The setters store their value
 * and ask for a repaint; the paint event first runs build(), which brings sections, layout and
 * scroll range in line with the stored values, then draws the rows in view and asks for the
 * thumbnails still missing. Scroll jumps and selection pruning that follow from a new layout wait
 * in pending fields until afterFrame() runs from the event loop, outside painting. items_ is the
 * list last set and laidOutItems_ the one the layout describes, so key lookups read the latter.
 */
#include "app/views/grid/desktop_media_grid.h"

#include "app/kit/mg/desktop_scroll_behavior.h"
#include "app/kit/mg/grid_layout.h"
#include "app/kit/mg/rubber_band_painter.h"
#include "app/kit/mg/scrollbar.h"
#include "app/kit/qf/palette.h"
#include "app/shell/start_trace.h"
#include "app/views/grid/grid_accessibility.h"
#include "app/views/grid/grid_day_headers.h"
#include "app/views/grid/selection_steps.h"
#include "app/views/grid/tile_painter.h"
#include "app/views/grid/tile_thumbnails.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace vellora::views {

namespace {

void assertUiThread(const QObject* object) {
  Q_ASSERT_X(QThread::currentThread() == object->thread(), "DesktopMediaGrid",
             "used off the UI thread");
  // Q_ASSERT_X vanishes in builds without assertions, which would leave the parameter unused.
  Q_UNUSED(object);
}

// The same list read the same way, told from its shared runs without comparing items.
bool sameList(const SectionItems& a, const SectionItems& b) {
  // With equal sizes the prefix test is an equality test. The reading direction has to match too,
  // because the same list read from its end gives each key another index.
  return a.reversed() == b.reversed() && a.size() == b.size() && a.list().startsWith(b.list());
}

// `longer` shows the items of `shorter` first, then more: a newest-first list that a load
// extended page by page. (Read from its end, such a list gains its items at the top.)
bool extendsList(const SectionItems& longer, const SectionItems& shorter) {
  // A reversed list never qualifies: a, b, c read from the end shows c, b, a, and adding d shows
  // d, c, b, a, so the old indexes all shift and the old sections are no longer a beginning of the
  // new ones.
  return !longer.reversed() && !shorter.reversed() && longer.size() > shorter.size() &&
         longer.list().startsWith(shorter.list());
}

}  // namespace

// The laid-out items' keys, as the selection reads them.
class DesktopMediaGrid::KeyOrder final : public kit::ItemKeyOrder {
 public:
  // Holds the grid by reference and reads its laid-out list at each call, so one object stays
  // valid across relayouts.
  explicit KeyOrder(const DesktopMediaGrid& grid) : grid_(grid) {}
  qsizetype count() const override { return qsizetype(grid_.laidOutItems_.size()); }
  QString keyAt(qsizetype index) const override {
    // There is no range check: the index must lie between 0 and count() - 1.
    return grid_.laidOutItems_[std::size_t(index)].key();
  }
  std::optional<qsizetype> mappedIndexOf(const QString& key) const override {
    const std::optional<int> index = grid_.indexOfKey(key);
    return index ? std::optional<qsizetype>(*index) : std::nullopt;
  }

 private:
  const DesktopMediaGrid& grid_;
};

DesktopMediaGrid::DesktopMediaGrid(kit::SelectionModel& selection, TileThumbnails& thumbnails,
                                   QWidget* parent)
    : QAbstractScrollArea(parent),
      selection_(selection),
      thumbnails_(thumbnails),
      keyOrder_(std::make_unique<KeyOrder>(*this)),
      clicks_(*this, selection) {
  setObjectName(QStringLiteral("DesktopMediaGrid"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
  verticalScrollBar()->setSingleStep(20);
  // Made before the scrollbar behaviour below, whose label callback reaches dayHeaders_ through
  // monthLabelAt().
  dayHeaders_ = std::make_unique<GridDayHeaders>(*this, selection_);
  // Without tracking, Qt sends move events only while a button is down and tiles would get no
  // hover.
  viewport()->setMouseTracking(true);
  scrollbar_ =
      kit::DesktopScrollBehavior::apply(this, [this](int offset) { return monthLabelAt(offset); });
  // update() is overloaded, and qOverload<>() picks the form without arguments, which repaints the
  // whole viewport.
  connect(&selection_, &kit::SelectionModel::changed, viewport(), qOverload<>(&QWidget::update));
  connect(&thumbnails_, &TileThumbnails::pictureReady, viewport(), qOverload<>(&QWidget::update));
  installGridAccessibility();
  // BandScroll is a private base, so the cast works only inside the class. An ended band keeps the
  // selection it made; a cancelled one passes true to bandFinished() and gets the earlier
  // selection back.
  band_ = std::make_unique<RubberBandRegion>(
      static_cast<BandScroll&>(*this),
      RubberBandRegion::Callbacks{
          .mayStart =
              [this](QPointF position) {
                // A band starts only on empty content. In a viewport 1000 wide, a press at x = 986
                // or further right is refused, as is one on the pinned header or on a tile.
                if (!layout_ || position.x() >= viewport()->width() - kBandEdge) return false;
                if (overPinnedHeader(position)) return false;
                return !gridHitAt(*layout_, position, scrollOffset()).has_value();
              },
          .onStart = [this](const MgRubberBandDetails&) { bandStarted(); },
          .onUpdate = [this](const MgRubberBandDetails& details) { bandUpdated(details); },
          .onEnd = [this](const MgRubberBandDetails&) { bandFinished(false); },
          .onCancel = [this] { bandFinished(true); }},
      nullptr, this);
  connect(band_.get(), &RubberBandRegion::bandChanged, viewport(), qOverload<>(&QWidget::update));
}

// Defined here because the header only forward-declares GridDayHeaders and KeyOrder, and
// unique_ptr needs the complete types to destroy them.
DesktopMediaGrid::~DesktopMediaGrid() = default;

void DesktopMediaGrid::setItems(SectionItems items) {
  assertUiThread(this);
  // Nothing is compared or laid out here; several calls before the next paint cost one build()
  // with the last list.
  items_ = std::move(items);
  viewport()->update();
}

void DesktopMediaGrid::setTileSize(int tileSize) {
  if (tileSize_ == tileSize) return;
  // build() compares column counts rather than tile sizes, so a new size that gives the same
  // number of columns keeps the layout.
  tileSize_ = tileSize;
  viewport()->update();
}

void DesktopMediaGrid::setGroupByDay(bool groupByDay) {
  if (groupByDay_ == groupByDay) return;
  groupByDay_ = groupByDay;
  viewport()->update();
}

void DesktopMediaGrid::setDayTitleFunction(DayTitleFunction title) {
  dayHeaders_->setTitleFunction(std::move(title));
  viewport()->update();
}

std::optional<QString> DesktopMediaGrid::monthLabelAt(double offset) const {
  return dayHeaders_->monthLabelAt(offset);
}

double DesktopMediaGrid::tileAreaWidth() const {
  // A viewport 1000 wide leaves 1000 - 12 - 16 = 972 for tiles; one narrower than the insets gives
  // 0, not a negative width.
  return std::max(0.0, double(viewport()->width()) - kLeftInset - kRightInset);
}

double DesktopMediaGrid::scrollOffset() const {
  return verticalScrollBar()->value();
}

// Brings the layout up to date and does little when nothing relevant changed. It runs inside
// paintEvent(), so it must not scroll to a new place or change the selection itself; it records
// such steps and queues afterFrame().
void DesktopMediaGrid::build() {
  assertUiThread(this);
  const double width = tileAreaWidth();
  const int columns = gridColumnCount(width, tileSize_);
  const bool sameItems = hasLaidOutItems_ && sameList(items_, laidOutItems_);
  const bool sameGrouping = layout_ && layout_->groupByDay() == groupByDay_;
  if (layout_ && sameItems && sameGrouping && layout_->columns() == columns &&
      layout_->width() == width) {
    // Only the height can have changed here. It needs no new layout, but the scroll anchor and
    // pageRows() depend on it.
    viewportHeight_ = viewport()->height();
  } else {
    std::optional<GridScrollAnchor> anchor;
    if (layout_ && hasLaidOutItems_) {
      // Chosen before the layout, the list and the scroll range are replaced: the current offset
      // and the recorded viewport height only make sense together with the old layout.
      anchor = chooseScrollAnchor(*layout_, laidOutItems_, selection_.focus(), scrollOffset(),
                                  viewportHeight_);
    }
    // Day sections are found once per list (and only for the added items of a list that a
    // load extended); a width or column change reuses them.
    const bool extends =
        hasLaidOutItems_ && sameGrouping && sections_ && extendsList(items_, laidOutItems_);
    // Sections depend on the items and the grouping alone. A longer list with the same beginning
    // extends the old sections, so loading a further page does not read the earlier items again.
    if (!sameItems || !sameGrouping || !sections_) {
      sections_ = extends       ? sections_->extended(items_)
                  : groupByDay_ ? DaySections::of(items_)
                                : DaySections::whole(items_);
    }
    // The old rows can be kept only if columns and width are also unchanged; otherwise tile
    // extents and row offsets differ from the first row on.
    if (extends && layout_->columns() == columns && layout_->width() == width) {
      layout_ = extendGridLayout(*layout_, sections_);
    } else {
      layout_ = buildGridLayout(columns, groupByDay_, sections_, width);
    }
    ++builds_;
    // Both are derived from the replaced layout; they are made again when the keyboard next needs
    // them.
    navigationLayout_.reset();
    navigation_.reset();
    shell::startTrace(QStringLiteral("grade com %1 blocos").arg(layout_->itemCount()));
    laidOutTileSize_ = tileSize_;
    if (!sameItems) {
      laidOutItems_ = items_;
      hasLaidOutItems_ = true;
      // The positions map keys to places in the old list. The selection may also hold keys that
      // are gone, and dropping them waits for afterFrame().
      keyPositions_.reset();
      pruneAfterFrame_ = true;
    }
    viewportHeight_ = viewport()->height();
    updateScrollRange();
    if (anchor) {
      // The offset that puts the anchor back in its place is stored as a jump. When the anchor
      // asks for it, its key is kept as well, so that its row can be shown whole after the jump.
      if (const std::optional<double> offset = anchoredOffset(*anchor, *layout_, items_)) {
        pendingJump_ = *offset;
        pendingJumpKey_ = anchor->revealAfter ? std::optional<QString>(anchor->key) : std::nullopt;
      }
    }
  }
  updateScrollRange();
  // The remembered item waits for a layout that holds items and is then tried once: the exchange
  // clears it, and a key missing from the list is dropped.
  if (pendingRevealKey_ && layout_->itemCount() > 0) {
    const QString key = *std::exchange(pendingRevealKey_, std::nullopt);
    revealItem(key);
  }
  if (pendingJump_ || pruneAfterFrame_ || pendingRevealIndex_) scheduleAfterFrame();
}

void DesktopMediaGrid::updateScrollRange() {
  const double content = (layout_ ? layout_->totalExtent() : 0) + kBottomInset;
  // Content of 2000 plus the inset of 16 in a viewport of 600 gives a maximum of 1416. Rounding up
  // keeps a fractional last pixel reachable, and content shorter than the viewport gives 0.
  const int maximum = std::max(0, int(std::ceil(content - viewport()->height())));
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, maximum);
  bar->setPageStep(std::max(1, viewport()->height()));
}

std::optional<int> DesktopMediaGrid::indexOfKey(const QString& key) const {
  if (!hasLaidOutItems_) return {};
  const library::IndexItemList& list = laidOutItems_.list();
  // The map is built at the first lookup after a new list, so lists that nobody searches cost
  // nothing.
  if (!keyPositions_) keyPositions_ = library::KeyPositions::of(list);
  const std::optional<std::size_t> at = keyPositions_->find(library::ItemKey::of(key), list);
  if (!at) return {};
  // Positions count from the list's own start. In a list of 10 read from its end, stored position
  // 2 is shown at index 10 - 1 - 2 = 7.
  return int(laidOutItems_.reversed() ? list.size() - 1 - *at : *at);
}

void DesktopMediaGrid::revealItem(const QString& key) {
  const std::optional<int> index = indexOfKey(key);
  if (!index) return;
  moveFocus(selection_, key);
  pendingRevealIndex_ = *index;
  scheduleAfterFrame();
  viewport()->update();
}

void DesktopMediaGrid::revealIndex(int index) {
  if (!layout_ || index < 0 || index >= layout_->itemCount()) return;
  const double r = layout_->offset(layout_->rowOfItem(index));
  // When grouping, the row must stop below the pinned header, so the header's extent counts as
  // part of what has to show.
  const double top = r - (layout_->groupByDay() ? GridLayout::kHeaderExtent : 0);
  const double offset = scrollOffset();
  const double height = viewport()->height();
  const double bottom = r + layout_->tileExtent() + GridLayout::kGap;
  // The top is tested first, so a row taller than the viewport that starts above it is aligned by
  // its top. For the other end, a bottom at 700 in a viewport of 600 scrolls to 700 - 600 + 16 =
  // 116.
  if (top < offset) {
    jumpTo(top);
  } else if (bottom > offset + height) {
    jumpTo(bottom - height + kBottomInset);
  }
}

void DesktopMediaGrid::jumpTo(double offset) {
  QScrollBar* bar = verticalScrollBar();
  // The scrollbar holds whole pixels. Clamping keeps an offset computed from the layout inside the
  // current range.
  bar->setValue(std::clamp(int(std::lround(offset)), bar->minimum(), bar->maximum()));
}

int DesktopMediaGrid::thumbnailSize() const {
  return thumbnailTier(layout_ ? layout_->tileExtent() : 0, devicePixelRatioF());
}

int DesktopMediaGrid::pageRows() const {
  const double stride = layout_ ? layout_->stride() : 0;
  // One row fewer than fit: a height of 600 with a stride of 180 holds 3 full rows and gives 2.
  // The result is at least 1, and a stride below 1 counts as 1, which also avoids dividing by zero
  // without a layout.
  return std::max(int(std::floor(viewportHeight_ / std::max(stride, 1.0))) - 1, 1);
}

void DesktopMediaGrid::scheduleAfterFrame() {
  // Several requests before the queued call runs share that call.
  if (afterFrameQueued_) return;
  afterFrameQueued_ = true;
  QMetaObject::invokeMethod(this, &DesktopMediaGrid::afterFrame, Qt::QueuedConnection);
}

void DesktopMediaGrid::afterFrame() {
  // Cleared first, so that a step below can queue another run.
  afterFrameQueued_ = false;
  // While hidden the pending fields stay set, and the next build() queues this again.
  if (!isVisible()) return;
  if (pruneAfterFrame_) {
    pruneAfterFrame_ = false;
    // An empty selection has nothing to drop, and skipping it avoids building the key map.
    if (!selection_.selected().isEmpty() || selection_.anchor() || selection_.focus()) {
      retainWhere(selection_, [this](const QString& key) { return indexOfKey(key).has_value(); });
    }
  }
  if (pendingJump_) {
    // The jump comes before the reveal, which measures its distance from the offset the jump
    // leaves. Each field is emptied before use, so nothing runs twice.
    jumpTo(*std::exchange(pendingJump_, std::nullopt));
    if (const std::optional<QString> key = std::exchange(pendingJumpKey_, std::nullopt)) {
      if (const std::optional<int> index = indexOfKey(*key)) revealIndex(*index);
    }
  }
  // Last, so an explicitly revealed item wins over the anchor's place.
  if (pendingRevealIndex_) revealIndex(*std::exchange(pendingRevealIndex_, std::nullopt));
}

std::shared_ptr<const kit::GridLayout> DesktopMediaGrid::navigationLayout() const {
  if (!layout_) return {};
  if (!navigationLayout_) {
    auto out = std::make_shared<kit::GridLayout>();
    const int rows = layout_->entryCount();
    out->entries.reserve(std::size_t(rows));
    out->offsets.reserve(std::size_t(rows) + 1);
    for (int row = 0; row < rows; ++row) {
      const GridEntry e = layout_->entry(row);
      out->entries.push_back(
          {e.header ? kit::GridLayoutEntry::Kind::header : kit::GridLayoutEntry::Kind::row,
           e.firstIndex, e.count});
      out->offsets.push_back(layout_->offset(row));
    }
    // One offset more than there are rows: the end of row i is offsets[i + 1], for the last row
    // too.
    out->offsets.push_back(layout_->totalExtent());
    out->rowOfItem.reserve(std::size_t(layout_->itemCount()));
    for (int i = 0; i < layout_->itemCount(); ++i) out->rowOfItem.push_back(layout_->rowOfItem(i));
    out->tileExtent = layout_->tileExtent();
    navigationLayout_ = std::move(out);
  }
  return navigationLayout_;
}

std::optional<QRectF> DesktopMediaGrid::tileRect(int index) const {
  if (!layout_ || index < 0 || index >= layout_->itemCount()) return {};
  const int row = layout_->rowOfItem(index);
  const double top = layout_->offset(row) - scrollOffset();
  // Rows wholly outside the viewport have no rectangle; one that shows only in part still has one,
  // reaching past the edge.
  if (top >= viewport()->height() || top + layout_->stride() <= 0) return {};
  // In a row whose first item is 12, index 14 is column 2; with a stride of 180 its left edge is
  // 12 + 2 * 180 = 372.
  const int column = index - layout_->entry(row).firstIndex;
  return QRectF(kLeftInset + column * layout_->stride(), top, layout_->tileExtent(),
                layout_->tileExtent());
}

void DesktopMediaGrid::paintEvent(QPaintEvent* event) {
  // Must come first: the rows, the indexes and the scroll range used below have to belong to the
  // current items.
  build();
  dayHeaders_->beginFrame();
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  const QStringList shownBefore = std::exchange(visibleKeys_, {});
  visibleIndexes_.clear();
  if (!layout_ || layout_->entryCount() == 0) return;
  if (!paintTraced_) {
    // Start-up figures count to the first frame that shows the library, not to its layout.
    paintTraced_ = true;
    shell::startTrace(QStringLiteral("grade pintada com %1 blocos").arg(layout_->itemCount()));
  }
  const double offset = scrollOffset();
  const double height = viewport()->height();
  const double dpr = devicePixelRatioF();
  const double tile = layout_->tileExtent();
  // The tile's side in device pixels: 180 at a ratio of 1.5 is 270.
  const int edge = int(std::lround(tile * dpr));
  const int tier = thumbnailTier(tile, dpr);
  // Durations differ from video to video: the sprites are let go now and then.
  if (spritesRatio_ != dpr || tileSprites_.size() > 2048) {
    tileSprites_.clear();
    spritesRatio_ = dpr;
  }
  const TilePainter tiles(this, &tileSprites_);
  std::vector<TileThumbnails::Want> wants;
  for (int row = std::max(layout_->rowAtOffset(offset), 0); row < layout_->entryCount(); ++row) {
    const double top = layout_->offset(row) - offset;
    // Offsets grow with the row, so the first row below the viewport ends the loop.
    if (top >= height) break;
    const GridEntry e = layout_->entry(row);
    if (e.header) {
      dayHeaders_->paintRow(painter, row, top);
      continue;
    }
    if (top + tile <= 0) continue;
    for (int c = 0; c < e.count; ++c) {
      const int index = e.firstIndex + c;
      // After build() items_ and laidOutItems_ hold the same list, so a layout index fits both.
      const library::MediaEntry& item = items_[std::size_t(index)];
      const QString key = item.key();
      visibleKeys_.push_back(key);
      visibleIndexes_.push_back(index);
      const QRectF at(kLeftInset + c * layout_->stride(), top, tile, tile);
      const TileLook look = tileLook(index);
      const QImage* picture =
          edge > 0 && look.canShowThumbnail ? thumbnails_.find(key, edge) : nullptr;
      const bool failed = !picture && thumbnails_.failed(key, edge);
      // A picture that failed is not asked for again until setRevision() forgets the failures.
      if (!picture && !failed && edge > 0 && look.canShowThumbnail) {
        wants.push_back({item, tier, edge, dpr});
      }
      // Tested only after the key and the missing thumbnail are recorded, so a partial repaint
      // still reports every tile in view.
      if (!dirty.intersects(at.toAlignedRect())) continue;
      tiles.paint(painter, at, look,
                  picture  ? TilePicture::ready
                  : failed ? TilePicture::failed
                           : TilePicture::loading,
                  picture);
    }
  }
  // The pinned header covers the tiles, and the band is drawn over both.
  dayHeaders_->paintPinned(painter);
  kit::RubberBandPainter{band_->band(), kit::QfPalette::of(this).accent()}.paint(
      painter, QRectF(viewport()->rect()));
  // Painting is finished before the calls below reach other objects.
  painter.end();
  thumbnails_.want(std::move(wants));
  if (visibleKeys_ != shownBefore) tilesShownChanged(viewport());
  if (pendingJump_ || pruneAfterFrame_ || pendingRevealIndex_) scheduleAfterFrame();
}

void DesktopMediaGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  viewport()->update();
}

void DesktopMediaGrid::scrollContentsBy(int, int) {
  // A full repaint, since the pinned header stays in place while the tiles move beneath it.
  viewport()->update();
  // A band being dragged follows the content.
  band_->reevaluate();
}

void DesktopMediaGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    // The sprites carry the old palette's colours.
    tileSprites_.clear();
    viewport()->update();
  }
}

void DesktopMediaGrid::contextMenuEvent(QContextMenuEvent* event) {
  // A day header under the pointer takes the menu request first; only otherwise does the scroll
  // area get it.
  if (dayHeaders_->contextMenuAt(event->pos(), event->globalPos())) return;
  QAbstractScrollArea::contextMenuEvent(event);
}

}  // namespace vellora::views
