#pragma once

#include "app/kit/base/relative_date_formatter.h"
#include "app/views/grid/day_header.h"
#include "app/views/grid/pinned_day_header.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vellora::kit {
class SelectionModel;
}

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

class DesktopMediaGrid;

// The grid's day headers: painted rows (no widget per header), the copy pinned across the top
// while the grid is scrolled, their hover, the action that selects or deselects a day, the
// one-entry context menu, and the month text of the scrollbar's bubble. The grid calls in from
// its paint and pointer handlers. Owned by the grid; UI thread only.
class GridDayHeaders {
 public:
  // A header row the last frame showed, for the screen reader: "desktop-grid-day-" + day key.
  struct Shown {
    QString key;
    QString title;
    QRectF rect;  // in viewport coordinates
    bool operator==(const Shown& other) const = default;
  };

  GridDayHeaders(DesktopMediaGrid& grid, kit::SelectionModel& selection);

  void setTitleFunction(DayTitleFunction title) { title_ = std::move(title); }

  // Takes the words of the grid's language again; the grid calls it at the start of a frame.
  void beginFrame();
  // Paints the header of row `row` with its top at `top` (viewport coordinates).
  void paintRow(QPainter& painter, int row, double top);
  // Paints the pinned copy over the rows, when the scroll position has one.
  void paintPinned(QPainter& painter);
  const std::vector<Shown>& shown() const { return shown_; }

  // The pinned header for the grid's current scroll position.
  std::optional<PinnedDayHeader> pinned() const;
  // The header at a viewport point.
  struct Hit {
    int row = -1;
    bool pinned = false;
    bool onButton = false;
    bool operator==(const Hit& other) const = default;
  };
  std::optional<Hit> hitAt(QPointF at) const;

  // Pointer handlers; each answers whether the point was on a header (which takes the event:
  // headers are opaque to the tiles below).
  bool pointerMoved(QPointF at);
  void pointerLeft();
  bool pressed(QPointF at, Qt::MouseButton button);
  bool contextMenuAt(QPointF at, QPoint global);

  // The header of a row now, with the current selection and words.
  DayHeaderView viewOf(int row) const;
  // Whole-day toggle of the day of header row `row`.
  void toggle(int row);

  // The scrollbar bubble's text for an offset (none without grouping).
  std::optional<QString> monthLabelAt(double offset) const;
  const kit::RelativeDateFormatter* formatter() const {
    return formatter_ ? &*formatter_ : nullptr;
  }

 private:
  QRectF rowRect(int row) const;
  QRectF pinnedBand(const PinnedDayHeader& pinned) const;
  QRectF pinnedRowRect(const PinnedDayHeader& pinned) const;
  bool isHovered(int row, bool pinned) const;
  void setHover(std::optional<Hit> hit);

  DesktopMediaGrid& grid_;
  kit::SelectionModel& selection_;
  DayTitleFunction title_;
  std::optional<kit::RelativeDateFormatter> formatter_;
  std::shared_ptr<const l10n::AppLocalizations> app_;  // the texts the formatter was made with
  std::optional<Hit> hover_;
  std::vector<Shown> shown_;
};

}  // namespace vellora::views
