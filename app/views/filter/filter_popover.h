#pragma once

#include "app/views/data/timeline_filter.h"

#include <QList>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::kit {
class QfRadio;
class QfSwitch;
}  // namespace vellora::kit

namespace vellora::views {

// The content of the filter popover: the kind as three radio rows under "Type", then the
// favourites-only switch, and, when the cloud catalog is active outside the cloud trash, the
// place and the backup state as radio rows under "Where" and "Backup". A column with 12 px of
// padding. Every choice applies at once: the popover shows the new filter and hands it to
// `onChanged`, and stays open. It stores nothing. UI thread only.
class FilterPopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 240;
  static constexpr int kPadding = 12;

  FilterPopover(TimelineFilter initial, bool showPlaceAndBackup,
                std::function<void(const TimelineFilter&)> onChanged, QWidget* parent = nullptr);

  const TimelineFilter& current() const { return current_; }

  // The rows, in order (the place and backup rows are empty when not shown).
  const QList<kit::QfRadio*>& kindRows() const { return kindRows_; }
  kit::QfSwitch* favoritesSwitch() const { return favorites_; }
  const QList<kit::QfRadio*>& whereRows() const { return whereRows_; }
  const QList<kit::QfRadio*>& backupRows() const { return backupRows_; }

 private:
  void change(TimelineFilter next);
  void show(const TimelineFilter& filter);

  TimelineFilter current_;
  std::function<void(const TimelineFilter&)> onChanged_;
  QList<kit::QfRadio*> kindRows_;
  kit::QfSwitch* favorites_ = nullptr;
  QList<kit::QfRadio*> whereRows_;
  QList<kit::QfRadio*> backupRows_;
};

// Opens the filter popover, 240 px wide and labelled "Filter", at `anchor` (in the window
// root's coordinates; none: the opener's box). Completes when it is dismissed.
QCoro::Task<std::optional<QVariant>> openFilterPopover(
    QWidget* opener, std::optional<QRectF> anchor, TimelineFilter initial, bool showPlaceAndBackup,
    std::function<void(const TimelineFilter&)> onChanged);

}  // namespace vellora::views
