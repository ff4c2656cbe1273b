#pragma once

#include "app/views/grid/grid_layout.h"

#include <QString>

#include <optional>

namespace vellora::kit {
class RelativeDateFormatter;
}

namespace vellora::views {

// The month and year of the content at the top of the grid scrolled to `offset`, as the
// scrollbar's bubble shows it while the thumb is dragged: the last month that begins at or
// above the line just below a pinned day header (the first month when none does), in the
// locale's "yMMM" form with its first letter upper-cased ("Mar 2024"). None without a layout,
// a formatter or any month.
std::optional<QString> monthLabelAt(const GridLayout* layout,
                                    const kit::RelativeDateFormatter* formatter, double offset);

}  // namespace vellora::views
