#include "app/views/grid/desktop_media_grid.h"

#include "app/kit/mg/desktop_scroll_behavior.h"
#include "app/kit/mg/grid_layout.h"
#include "app/kit/mg/scrollbar.h"
#include "app/kit/mg/selection_model.h"
#include "app/shell/start_trace.h"
#include "app/views/grid/selection_steps.h"
#include "app/views/grid/tile_thumbnails.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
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
  Q_UNUSED(object);
}

}  // namespace

DesktopMediaGrid::DesktopMediaGrid(kit::SelectionModel& selection, TileThumbnails& thumbnails,
                                   QWidget* parent)
    : QAbstractScrollArea(parent), selection_(selection), thumbnails_(thumbnails) {
  setObjectName(QStringLiteral("DesktopMediaGrid"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
  verticalScrollBar()->setSingleStep(20);
  scrollbar_ = kit::DesktopScrollBehavior::apply(this);
  connect(&thumbnails_, &TileThumbnails::pictureReady, viewport(), qOverload<>(&QWidget::update));
}

DesktopMediaGrid::~DesktopMediaGrid() = default;

void DesktopMediaGrid::setItems(library::IndexItemList items) {
  assertUiThread(this);
  items_ = std::move(items);
  viewport()->update();
}

void DesktopMediaGrid::setTileSize(int tileSize) {
  if (tileSize_ == tileSize) return;
  tileSize_ = tileSize;
  viewport()->update();
}

void DesktopMediaGrid::setGroupByDay(bool groupByDay) {
  if (groupByDay_ == groupByDay) return;
  groupByDay_ = groupByDay;
  viewport()->update();
}

double DesktopMediaGrid::tileAreaWidth() const {
  return std::max(0.0, double(viewport()->width()) - kLeftInset - kRightInset);
}

double DesktopMediaGrid::scrollOffset() const {
  return verticalScrollBar()->value();
}

void DesktopMediaGrid::build() {
  assertUiThread(this);
  const double width = tileAreaWidth();
  const int columns = gridColumnCount(width, tileSize_);
  const bool sameItems =
      hasLaidOutItems_ && items_.size() == laidOutItems_.size() && items_.startsWith(laidOutItems_);
  const bool sameGrouping = layout_ && layout_->groupByDay() == groupByDay_;
  if (layout_ && sameItems && sameGrouping && layout_->columns() == columns &&
      layout_->width() == width) {
    viewportHeight_ = viewport()->height();
  } else {
    std::optional<GridScrollAnchor> anchor;
    if (layout_ && hasLaidOutItems_) {
      anchor = chooseScrollAnchor(*layout_, laidOutItems_, selection_.focus(), scrollOffset(),
                                  viewportHeight_);
    }
    // Day sections are found once per list (and only for the added items of a list that a
    // load extended); a width or column change reuses them.
    const bool extends = hasLaidOutItems_ && sameGrouping && sections_ &&
                         items_.size() > laidOutItems_.size() && items_.startsWith(laidOutItems_);
    if (!sameItems || !sameGrouping || !sections_) {
      sections_ = extends       ? sections_->extended(items_)
                  : groupByDay_ ? DaySections::of(items_)
                                : DaySections::whole(items_);
    }
    if (extends && layout_->columns() == columns && layout_->width() == width) {
      layout_ = extendGridLayout(*layout_, sections_);
    } else {
      layout_ = buildGridLayout(columns, groupByDay_, sections_, width);
    }
    ++builds_;
    navigationLayout_.reset();
    shell::startTrace(QStringLiteral("grade com %1 blocos").arg(layout_->itemCount()));
    laidOutTileSize_ = tileSize_;
    if (!sameItems) {
      laidOutItems_ = items_;
      hasLaidOutItems_ = true;
      keyPositions_.reset();
      pruneAfterFrame_ = true;
    }
    viewportHeight_ = viewport()->height();
    updateScrollRange();
    if (anchor) {
      if (const std::optional<double> offset = anchoredOffset(*anchor, *layout_, items_)) {
        pendingJump_ = *offset;
        pendingJumpKey_ = anchor->revealAfter ? std::optional<QString>(anchor->key) : std::nullopt;
      }
    }
  }
  updateScrollRange();
  if (pendingRevealKey_ && layout_->itemCount() > 0) {
    const QString key = *std::exchange(pendingRevealKey_, std::nullopt);
    revealItem(key);
  }
  if (pendingJump_ || pruneAfterFrame_ || pendingRevealIndex_) scheduleAfterFrame();
}

void DesktopMediaGrid::updateScrollRange() {
  const double content = (layout_ ? layout_->totalExtent() : 0) + kBottomInset;
  const int maximum = std::max(0, int(std::ceil(content - viewport()->height())));
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, maximum);
  bar->setPageStep(std::max(1, viewport()->height()));
}

std::optional<int> DesktopMediaGrid::indexOfKey(const QString& key) const {
  if (!hasLaidOutItems_) return {};
  if (!keyPositions_) keyPositions_ = library::KeyPositions::of(laidOutItems_);
  const std::optional<std::size_t> at =
      keyPositions_->find(library::ItemKey::of(key), laidOutItems_);
  if (!at) return {};
  return int(*at);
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
  const double top = r - (layout_->groupByDay() ? GridLayout::kHeaderExtent : 0);
  const double offset = scrollOffset();
  const double height = viewport()->height();
  const double bottom = r + layout_->tileExtent() + GridLayout::kGap;
  if (top < offset) {
    jumpTo(top);
  } else if (bottom > offset + height) {
    jumpTo(bottom - height + kBottomInset);
  }
}

void DesktopMediaGrid::jumpTo(double offset) {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(std::clamp(int(std::lround(offset)), bar->minimum(), bar->maximum()));
}

int DesktopMediaGrid::thumbnailSize() const {
  return thumbnailTier(layout_ ? layout_->tileExtent() : 0, devicePixelRatioF());
}

int DesktopMediaGrid::pageRows() const {
  const double stride = layout_ ? layout_->stride() : 0;
  return std::max(int(std::floor(viewportHeight_ / std::max(stride, 1.0))) - 1, 1);
}

void DesktopMediaGrid::scheduleAfterFrame() {
  if (afterFrameQueued_) return;
  afterFrameQueued_ = true;
  QMetaObject::invokeMethod(this, &DesktopMediaGrid::afterFrame, Qt::QueuedConnection);
}

void DesktopMediaGrid::afterFrame() {
  afterFrameQueued_ = false;
  if (!isVisible()) return;
  if (pruneAfterFrame_) {
    pruneAfterFrame_ = false;
    if (!selection_.selected().isEmpty() || selection_.anchor() || selection_.focus()) {
      retainWhere(selection_, [this](const QString& key) { return indexOfKey(key).has_value(); });
    }
  }
  if (pendingJump_) {
    jumpTo(*std::exchange(pendingJump_, std::nullopt));
    if (const std::optional<QString> key = std::exchange(pendingJumpKey_, std::nullopt)) {
      if (const std::optional<int> index = indexOfKey(*key)) revealIndex(*index);
    }
  }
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
  if (top >= viewport()->height() || top + layout_->stride() <= 0) return {};
  const int column = index - layout_->entry(row).firstIndex;
  return QRectF(kLeftInset + column * layout_->stride(), top, layout_->tileExtent(),
                layout_->tileExtent());
}

void DesktopMediaGrid::paintEvent(QPaintEvent* event) {
  build();
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  visibleKeys_.clear();
  if (!layout_ || layout_->entryCount() == 0) return;
  const double offset = scrollOffset();
  const double height = viewport()->height();
  const double dpr = devicePixelRatioF();
  const double tile = layout_->tileExtent();
  const int edge = int(std::lround(tile * dpr));
  const int tier = thumbnailTier(tile, dpr);
  const QColor placeholder(128, 128, 128, 48);
  std::vector<TileThumbnails::Want> wants;
  for (int row = std::max(layout_->rowAtOffset(offset), 0); row < layout_->entryCount(); ++row) {
    const double top = layout_->offset(row) - offset;
    if (top >= height) break;
    const GridEntry e = layout_->entry(row);
    if (e.header) {
      paintHeader(painter, e, top, tileAreaWidth());
      continue;
    }
    if (top + tile <= 0) continue;
    for (int c = 0; c < e.count; ++c) {
      const int index = e.firstIndex + c;
      const library::MediaEntry& item = items_[std::size_t(index)];
      const QString key = item.key();
      visibleKeys_.push_back(key);
      const QPointF at(kLeftInset + c * layout_->stride(), top);
      const QImage* picture = edge > 0 ? thumbnails_.find(key, edge) : nullptr;
      if (!picture && edge > 0) wants.push_back({item, tier, edge, dpr});
      if (!dirty.intersects(QRectF(at, QSizeF(tile, tile)).toAlignedRect())) continue;
      if (picture) {
        painter.drawImage(at, *picture);
      } else {
        painter.fillRect(QRectF(at, QSizeF(tile, tile)), placeholder);
      }
    }
  }
  painter.end();
  thumbnails_.want(std::move(wants));
  if (pendingJump_ || pruneAfterFrame_ || pendingRevealIndex_) scheduleAfterFrame();
}

void DesktopMediaGrid::paintHeader(QPainter& painter, const GridEntry& entry, double top,
                                   double width) {
  if (top + GridLayout::kHeaderExtent <= 0) return;
  const QDate date = entry.date().date();
  const QString title = date.isValid() ? QLocale().toString(date, QLocale::LongFormat) : QString();
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRectF(kLeftInset, top, width, GridLayout::kHeaderExtent),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
}

void DesktopMediaGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  viewport()->update();
}

void DesktopMediaGrid::scrollContentsBy(int, int) {
  viewport()->update();
}

void DesktopMediaGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) viewport()->update();
}

}  // namespace vellora::views
