#pragma once

#include "app/views/data/timeline_filter.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace vellora::kit {
class MgButton;
class MgChip;
}  // namespace vellora::kit

namespace vellora::views {

// The active restrictions of a section's filter as removable chips in a wrapping row, in the order
// kind, favourites only, place, backup, then a "Clear filters" text button. Removing a chip hands
// `onChanged` the filter with that one field back at "all" (favourites only: off); the button
// hands it the default filter. The default filter takes no space. It stores nothing: the
// window sets the section's filter again after every change. UI thread only.
class FilterBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kGap = 8;

  explicit FilterBar(std::function<void(const TimelineFilter&)> onChanged,
                     QWidget* parent = nullptr);

  const TimelineFilter& filter() const { return filter_; }
  void setFilter(const TimelineFilter& filter);

  const QList<kit::MgChip*>& chips() const { return chips_; }
  kit::MgButton* clearButton() const { return clear_; }

 private:
  void rebuild();

  std::function<void(const TimelineFilter&)> onChanged_;
  TimelineFilter filter_;
  QList<kit::MgChip*> chips_;
  kit::MgButton* clear_ = nullptr;
};

}  // namespace vellora::views
