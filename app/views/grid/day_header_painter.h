#pragma once

#include "app/views/grid/day_header.h"

#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

namespace vellora::views {

// Where the parts of a day header sit inside its row.
struct DayHeaderGeometry {
  QRectF title;
  QRectF count;
  std::optional<QRectF> button;  // only while the action shows

  bool operator==(const DayHeaderGeometry& other) const = default;
};

// Paints a day header row: 8 px of space above and 2 on the left, then on one line the title
// (14 px semibold, one line, cut with "…", as wide as it needs within what is left), 8 px,
// the item count (12 px secondary, tabular digits), flexible space, and the action as a text
// button while the header is hovered or its day is all selected; all vertically centred.
// Pure painting over a DayHeaderView; the grid holds the hover state.
class DayHeaderPainter {
 public:
  static constexpr double kTopSpace = 8;
  static constexpr double kLeftSpace = 2;
  static constexpr double kTitleGap = 8;
  static constexpr double kButtonPaddingX = 12;
  static constexpr double kButtonMinWidth = 64;
  static constexpr double kButtonHeight = 32;
  static constexpr double kButtonRadius = 6;

  static bool showsButton(const DayHeaderView& view, bool hovered) {
    return hovered || view.allSelected;
  }

  // The parts of a header laid in `row` (its 44 px band, content insets applied), with the
  // fonts of `context`.
  static DayHeaderGeometry layout(const QRectF& row, const DayHeaderView& view, bool hovered,
                                  const QWidget* context);

  // `buttonHovered`: the pointer is over the action.
  static void paint(QPainter& painter, const QRectF& row, const DayHeaderView& view, bool hovered,
                    bool buttonHovered, const QWidget* context);
};

}  // namespace vellora::views
