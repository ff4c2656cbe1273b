#pragma once

#include "app/kit/qf/text_style.h"
#include "app/kit/qf/typography.h"

#include <optional>

class QWidget;

namespace vellora::views {

// The style of a section's title (the window's toolbar title, the calendar's day header):
// 15 px at weight 600 in the place's family and text colour.
inline kit::QfTextStyle sectionTitleStyle(const QWidget* place) {
  return kit::QfTypography::style(place, 15, std::nullopt, 600);
}

}  // namespace vellora::views
