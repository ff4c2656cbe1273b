/*
 * Works out which equal-height rows of a tall widget are in sight, and scrolls the enclosing view
 * to a given row. Everything that can shift the widget under the viewport ends in placeRows(): its
 * own move, resize and show events, and those of its ancestors, seen through event filters.
 * watchAncestors() rebuilds the list of filtered ancestors on a parent change or on a show with an
 * empty list. stopWatching() ends all of this for good, since nothing sets stopped_ back to false.
 */
#include "app/kit/mg/tree_view_segment.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

// The row height is at least 1 because visibleRange() divides by it. The height stays 0 until
// setRowCount() gives the segment rows.
MgTreeViewSegment::MgTreeViewSegment(int rowHeight, QString label, QWidget* parent)
    : QWidget(parent), rowHeight_(std::max(1, rowHeight)) {
  setAccessibleName(label);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(0);
}

QSize MgTreeViewSegment::sizeHint() const {
  return QSize(200, rowCount_ * rowHeight_);
}

// The new fixed height brings a resize event, and that is what leads to placeRows(). An unchanged
// count returns early, so nothing is placed again from here.
void MgTreeViewSegment::setRowCount(int count) {
  if (count == rowCount_) return;
  rowCount_ = count;
  setFixedHeight(count * rowHeight_);
}

std::pair<int, int> MgTreeViewSegment::visibleRange() const {
  if (rowCount_ == 0 || !isVisible()) return {0, -1};
  // The segment's rectangle clipped by every ancestor up to the window.
  QRect shown = rect();
  QPoint offset;
  // offset is the segment's origin in the parent's coordinates at each step, so shifting the
  // parent's rectangle by -offset brings it into the segment's own coordinates.
  for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    offset += w->pos();
    shown &= w->parentWidget()->rect().translated(-offset);
  }
  if (shown.isEmpty()) return {0, -1};
  // QRect::bottom() is the last pixel inside, so it divides straight to the last row. With rows of
  // 20 and pixels 50 to 149 in sight, the range is 50 / 20 = 2 to 149 / 20 = 7, with rows cut at
  // an edge included.
  const int first = std::clamp(shown.top() / rowHeight_, 0, rowCount_ - 1);
  const int last = std::clamp(shown.bottom() / rowHeight_, 0, rowCount_ - 1);
  return {first, last};
}

QAbstractScrollArea* MgTreeViewSegment::scrollView() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
    if (w->isWindow()) break;
  }
  return nullptr;
}

void MgTreeViewSegment::scrollRowIntoView(int index) {
  QAbstractScrollArea* area = scrollView();
  if (!area || index < 0) return;
  auto* scroll = qobject_cast<QScrollArea*>(area);
  QWidget* content = scroll ? scroll->widget() : area->viewport();
  if (!content || !content->isAncestorOf(this) || !isVisible()) return;
  QScrollBar* bar = area->verticalScrollBar();
  // The content above the segment counts: the row's top in the scroll view's content.
  const int top = mapTo(content, QPoint(0, 0)).y() + index * rowHeight_;
  const int position = bar->value();
  const int viewport = area->viewport()->height();
  // With rows of 20, a viewport of 90 and position 100, a row at 180 ends at 200, past 190, so the
  // target is 200 - 90 = 110. A row at 60 gives target 60.
  int target = position;
  if (top < position) {
    target = top;
  } else if (top + rowHeight_ > position + viewport) {
    target = top + rowHeight_ - viewport;
  }
  // index is not checked against rowCount_; the bar's range limits where a too large one can lead.
  target = std::clamp(target, bar->minimum(), bar->maximum());
  if (target != position) bar->setValue(target);
}

void MgTreeViewSegment::watchAncestors() {
  if (stopped_) return;
  for (const QPointer<QWidget>& w : watched_) {
    // The QPointer is null for an ancestor destroyed since it was added.
    if (w) w->removeEventFilter(this);
  }
  watched_.clear();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
    if (w->isWindow()) break;
  }
}

void MgTreeViewSegment::stopWatching() {
  stopped_ = true;
  for (const QPointer<QWidget>& w : watched_) {
    if (w) w->removeEventFilter(this);
  }
  watched_.clear();
}

// A new direct parent means a new chain of ancestors, so the old filters must go and new ones be
// installed.
bool MgTreeViewSegment::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) watchAncestors();
  return QWidget::event(event);
}

bool MgTreeViewSegment::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
      if (!stopped_) placeRows();
      break;
    case QEvent::ParentChange:
      // An ancestor was itself moved to another parent: the widgets above it differ now, so the
      // whole chain is built anew before the rows are placed.
      watchAncestors();
      if (!stopped_) placeRows();
      break;
    default:
      break;
  }
  // The base filter answers false, so the ancestor still gets its event.
  return QWidget::eventFilter(watched, event);
}

void MgTreeViewSegment::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!stopped_) placeRows();
}

void MgTreeViewSegment::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!stopped_) placeRows();
}

void MgTreeViewSegment::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // event() cannot see a parent given to the constructor, because the base class is still being
  // built then; the first show makes up for it.
  if (watched_.isEmpty()) watchAncestors();
  if (!stopped_) placeRows();
}

}  // namespace vellora::kit
