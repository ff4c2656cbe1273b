/*
 * Draws the grid's day headers and answers the pointer on them, using the same layout, scroll
 * offset and rectangles for both, so that a hit matches what is painted. A frame starts with
 * beginFrame, which refreshes the words and empties shown_; paintRow then draws the rows and
 * paintPinned covers them with the pinned copy. The pointer handlers resolve a point through
 * hitAt. Moves keep the result in hover_ for the next paint, and a left press on the button
 * toggles the day in the selection.
 */
#include "app/views/grid/grid_day_headers.h"

#include "app/kit/base/day_label_messages.h"
#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/selection_model.h"
#include "app/kit/qf/palette.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/views/grid/day_header_painter.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/month_label.h"

#include <QPainter>
#include <QPointer>

namespace vellora::views {

GridDayHeaders::GridDayHeaders(DesktopMediaGrid& grid, kit::SelectionModel& selection)
    : grid_(grid), selection_(selection) {}

void GridDayHeaders::beginFrame() {
  shown_.clear();
  auto app = l10n::LocalizationScope::lookup<l10n::AppLocalizations>(&grid_);
  if (!app) {
    // Dropped together, so formatter() answers null until a later frame finds the texts again.
    formatter_.reset();
    app_.reset();
    return;
  }
  // A new language or a new day makes a new formatter; every other frame keeps it.
  const QDateTime now = QDateTime::currentDateTime();
  if (!formatter_ || app != app_ || formatter_->reference().date() != now.date()) {
    formatter_ = kit::relativeDateFormatterOf(&grid_, l10n::TimeFormat::full, now);
    app_ = std::move(app);
  }
}

DayHeaderView GridDayHeaders::viewOf(int row) const {
  // The caller must have a layout and pass a row inside it, as both are used unchecked.
  const GridLayout& layout = *grid_.layout();
  return dayHeaderViewOf(layout.entry(row), grid_.items(), selection_,
                         DayHeaderTexts{formatter(), app_.get(), title_});
}

void GridDayHeaders::toggle(int row) {
  const std::shared_ptr<const GridLayout>& layout = grid_.layout();
  if (!layout || row < 0 || row >= layout->entryCount() || !layout->isHeader(row)) return;
  toggleDaySelection(selection_, grid_.items(), layout->entry(row));
}

QRectF GridDayHeaders::rowRect(int row) const {
  const double width = grid_.viewport()->width();
  // From content to viewport coordinates: a header at 500 in a grid scrolled to 480 has its top at
  // 20.
  const double top = grid_.layout()->offset(row) - grid_.scrollOffset();
  return QRectF(DesktopMediaGrid::kLeftInset, top,
                std::max(0.0, width - DesktopMediaGrid::kLeftInset - DesktopMediaGrid::kRightInset),
                GridLayout::kHeaderExtent);
}

QRectF GridDayHeaders::pinnedBand(const PinnedDayHeader& pinned) const {
  return QRectF(0, pinned.shift, grid_.viewport()->width(), GridLayout::kHeaderExtent);
}

QRectF GridDayHeaders::pinnedRowRect(const PinnedDayHeader& pinned) const {
  return pinnedBand(pinned).adjusted(DesktopMediaGrid::kLeftInset, 0,
                                     -DesktopMediaGrid::kRightInset, 0);
}

bool GridDayHeaders::isHovered(int row, bool pinned) const {
  // A day can show twice, in its own row and as the pinned copy, so the row number alone would
  // highlight both.
  return hover_ && hover_->row == row && hover_->pinned == pinned;
}

void GridDayHeaders::paintRow(QPainter& painter, int row, double top) {
  // A header wholly above the viewport is neither painted nor listed in shown_.
  if (top + GridLayout::kHeaderExtent <= 0) return;
  const DayHeaderView view = viewOf(row);
  QRectF rect = rowRect(row);
  rect.moveTop(top);
  const bool hovered = isHovered(row, false);
  DayHeaderPainter::paint(painter, rect, view, hovered, hovered && hover_->onButton, &grid_);
  shown_.push_back({QStringLiteral("desktop-grid-day-") + view.dayKey, view.title, rect});
}

std::optional<PinnedDayHeader> GridDayHeaders::pinned() const {
  const std::shared_ptr<const GridLayout>& layout = grid_.layout();
  if (!layout) return std::nullopt;
  return pinnedDayHeaderAt(*layout, grid_.scrollOffset());
}

void GridDayHeaders::paintPinned(QPainter& painter) {
  const std::optional<PinnedDayHeader> at = pinned();
  if (!at) return;
  const QRectF band = pinnedBand(*at);
  painter.save();
  painter.setClipRect(QRectF(0, 0, band.width(), GridLayout::kHeaderExtent));
  // Covers the rows already painted here, which would otherwise show through around the header's
  // text.
  painter.fillRect(band, kit::QfPalette::of(&grid_).background().toQColor());
  const bool hovered = isHovered(at->row, true);
  DayHeaderPainter::paint(painter, pinnedRowRect(*at), viewOf(at->row), hovered,
                          hovered && hover_->onButton, &grid_);
  painter.restore();
}

std::optional<GridDayHeaders::Hit> GridDayHeaders::hitAt(QPointF at) const {
  const std::shared_ptr<const GridLayout>& layout = grid_.layout();
  if (!layout || !layout->groupByDay() || layout->entryCount() == 0) return std::nullopt;
  const auto onButton = [&](int row, const QRectF& rect, bool pinned) {
    const DayHeaderGeometry parts =
        DayHeaderPainter::layout(rect, viewOf(row), isHovered(row, pinned), &grid_);
    return parts.button && parts.button->contains(at);
  };
  // The pinned copy lies over the rows, so it is tested first. With a shift of -10 its band ends
  // at y = 34, and points from there down go to the rows.
  if (const std::optional<PinnedDayHeader> pin = pinned()) {
    const QRectF band = pinnedBand(*pin);
    if (at.y() >= 0 && at.y() < band.bottom()) {
      return Hit{pin->row, true, onButton(pin->row, pinnedRowRect(*pin), true)};
    }
  }
  const int row = layout->rowAtOffset(at.y() + grid_.scrollOffset());
  if (row < 0 || !layout->isHeader(row)) return std::nullopt;
  const QRectF rect = rowRect(row);
  // rowAtOffset gives the nearest row for a point beyond the content, so the rectangle must still
  // contain the point. The insets are added back because the header takes the pointer across the
  // full width, as the pinned band does.
  if (!rect.adjusted(-DesktopMediaGrid::kLeftInset, 0, DesktopMediaGrid::kRightInset, 0)
           .contains(at)) {
    return std::nullopt;
  }
  return Hit{row, false, onButton(row, rect, false)};
}

void GridDayHeaders::setHover(std::optional<Hit> hit) {
  // Moves within the same part of a header end here without a repaint; crossing between header and
  // button changes onButton and repaints.
  if (hit == hover_) return;
  hover_ = hit;
  grid_.viewport()->update();
}

bool GridDayHeaders::pointerMoved(QPointF at) {
  const std::optional<Hit> hit = hitAt(at);
  setHover(hit);
  return hit.has_value();
}

void GridDayHeaders::pointerLeft() {
  setHover(std::nullopt);
}

bool GridDayHeaders::pressed(QPointF at, Qt::MouseButton button) {
  const std::optional<Hit> hit = hitAt(at);
  if (!hit) return false;
  // Other buttons, and presses beside the button, are taken without effect.
  if (button == Qt::LeftButton && hit->onButton) toggle(hit->row);
  return true;
}

bool GridDayHeaders::contextMenuAt(QPointF at, QPoint global) {
  const std::optional<Hit> hit = hitAt(at);
  if (!hit) return false;
  // The entry holds the day's keys, not the row: the menu may outlive this layout.
  QPointer<kit::SelectionModel> selection(&selection_);
  const QStringList keys = dayKeys(grid_.items(), grid_.layout()->entry(hit->row));
  std::vector<kit::AppMenuEntry> entries{
      kit::AppMenuItem{viewOf(hit->row).actionText, [selection, keys] {
                         // Whether to select or deselect is decided when the entry is chosen, from
                         // the selection at that moment. The entry does nothing once the model is
                         // gone.
                         if (selection) selection->setSelected(keys, !selection->containsAll(keys));
                       }}};
  kit::MgContextMenu::show(grid_.viewport(), std::move(entries), global);
  return true;
}

std::optional<QString> GridDayHeaders::monthLabelAt(double offset) const {
  const std::shared_ptr<const GridLayout>& layout = grid_.layout();
  if (!layout || !layout->groupByDay()) return std::nullopt;
  // Qualified because the member hides the free function of the same name.
  return views::monthLabelAt(layout.get(), formatter(), offset);
}

}  // namespace vellora::views
