/*
 * Flows items into rows and reports the height they need for a given width. arrange() does both
 * jobs: heightForWidth() runs it as a measurement only, and setGeometry() runs it to place the
 * items, so the two agree on where rows break. Items that report themselves empty, such as hidden
 * widgets, take neither space nor a gap.
 */
#include "app/kit/mg/wrap_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace vellora::kit {

MgWrapLayout::MgWrapLayout(int spacing, Qt::Alignment rowAlignment, QWidget* parent)
    : QLayout(parent), gap_(spacing), rowAlignment_(rowAlignment) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items. takeAt(0) removes each one before it is deleted and returns null once
// the list is empty, which ends the loop.
MgWrapLayout::~MgWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void MgWrapLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

// QLayout's callers walk the items until they get null, so an index out of range is an ordinary
// request.
QLayoutItem* MgWrapLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* MgWrapLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int MgWrapLayout::heightForWidth(int width) const {
  return arrange(QRect(0, 0, width, 0), false);
}

void MgWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

QSize MgWrapLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // The gap goes only between items: widths 50 and 30 with a gap of 8 give 88.
    width += (width > 0 ? gap_ : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize MgWrapLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  QSize size;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int MgWrapLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  struct Row {
    std::vector<QLayoutItem*> items;
    int width = 0;
    int height = 0;
  };
  std::vector<Row> rows(1);
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // An item wider than the area is narrowed to it.
    const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
    Row* row = &rows.back();
    // The first item of a row is taken whatever its width, so no row stays empty ahead of a wide
    // item. With width 100, gap 10 and items of 40, 40 and 30, the first two make 90; the third
    // would make 130 and opens a new row.
    if (!row->items.empty() && row->width + gap_ + hint.width() > area.width()) {
      rows.emplace_back();
      // Adding a row may move the vector's storage, so the pointer is fetched again.
      row = &rows.back();
    }
    row->width += (row->items.empty() ? 0 : gap_) + hint.width();
    row->height = std::max(row->height, hint.height());
    row->items.push_back(item);
  }
  int y = area.top();
  bool first = true;
  for (const Row& row : rows) {
    if (row.items.empty()) continue;
    if (!first) y += gap_;
    first = false;
    if (apply) {
      // Resolves leading and trailing to left or right for the parent's layout direction; the
      // tests below know only absolute sides.
      const Qt::Alignment align = QStyle::visualAlignment(
          parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight, rowAlignment_);
      int x = area.left();
      // QRect::right() is left + width - 1, hence the + 1.
      if (align & Qt::AlignRight) x = area.right() + 1 - row.width;
      if (align & Qt::AlignHCenter) x = area.left() + (area.width() - row.width) / 2;
      for (QLayoutItem* item : row.items) {
        // Must be the same bounded hint as in the first pass, or the items would not add up to
        // row.width.
        const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        item->setGeometry(QRect(QPoint(x, y + (row.height - hint.height()) / 2), hint));
        x += hint.width() + gap_;
      }
    }
    y += row.height;
  }
  const QMargins m = contentsMargins();
  return y - area.top() + m.top() + m.bottom();
}

}  // namespace vellora::kit
