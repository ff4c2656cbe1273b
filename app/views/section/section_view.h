#pragma once

#include "app/kit/theme/kit_enums.h"
#include "app/views/section/section_content.h"
#include "app/views/state/library_view_state.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vellora::kit {
class SelectionModel;
}

namespace vellora::views {

class CalendarSection;
class DesktopMediaGrid;
class GridController;
class SectionSkeleton;
class TileThumbnails;

// What the window hands the section view on every change.
struct SectionViewInputs {
  LibraryViewState state;
  int tileSize = 176;  // of the zoom step
  QDateTime now;       // local
  bool hasFolders = false;
  bool showSkeletonWhenEmpty = false;
  bool cloudCatalogActive = false;
  kit::QfWeekFirstDay weekFirstDay = kit::QfWeekFirstDay::sunday;
  bool cloudBadges = false;  // the "cloud_badges" setting: tiles show where an item is kept
  // The window's own grid inputs (activation, availability, menu entries, hour format, ...),
  // applied to each grid the view makes, before it shows.
  std::function<void(DesktopMediaGrid&)> prepareGrid;
  std::function<void()> onRetry;
  std::function<void()> onClearFilters;
  std::function<void(const QDateTime&)> onSelectDay;
  std::function<void(const QDateTime&)> onShowMonth;
  std::function<void()> onAddFolder;
};

// The centre of the library window: the section's state turned into what shows, tried in this
// order: the failed view with a retry; the skeleton while loading (under a loading shimmer,
// hidden from screen readers); the grid of the items (in
// "section-grid", named by sectionGridKey, grouped by day except in the calendar); the empty
// day of the calendar; "Nothing found" with a way to clear the filter; the skeleton while the
// library is still being read (or the timeline waits for the cloud catalog); else the section's
// own empty message. The calendar section shows this beside or below the month calendar, under
// the day's title. A content keeps its widget while its key stays, so the grid keeps its scroll
// position until the section (or the calendar's day) changes.
//
// Reads its texts from its place (a localization scope must be above it). The selection and the
// thumbnails must outlive it; the controller is attached to each grid it makes. UI thread only.
class SectionView : public QWidget {
  Q_OBJECT

 public:
  SectionView(kit::SelectionModel& selection, TileThumbnails& thumbnails,
              GridController* controller = nullptr, QWidget* parent = nullptr);
  ~SectionView() override;

  void setInputs(SectionViewInputs inputs);
  const SectionViewInputs& inputs() const { return inputs_; }

  SectionContentKind contentKind() const { return kind_; }
  // The content widget (in the day pane for the calendar).
  QWidget* content() const { return content_; }
  // The grid while the content is one.
  DesktopMediaGrid* grid() const { return grid_; }
  // The skeleton's squares while the content is the skeleton (inside the loading shimmer,
  // "section-skeleton"), else null.
  SectionSkeleton* skeleton() const;
  // The calendar's frame in the calendar section, else null.
  CalendarSection* calendarSection() const { return calendar_; }
  // The title of a day header in this section: the default one, or in the Cloud Trash the
  // default one with when the day's items leave.
  QString dayTitle(const QDateTime& day, const QString& defaultTitle) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makeContent(SectionContentKind kind);
  QWidget* makeEmptyState(SectionContentKind kind);
  void placeContent(QWidget* content);
  QString contentKey(SectionContentKind kind) const;
  void updateCalendar();
  QDate today() const;
  QDate selectedDay() const;

  kit::SelectionModel& selection_;
  TileThumbnails& thumbnails_;
  GridController* controller_;
  SectionViewInputs inputs_;
  SectionContentKind kind_ = SectionContentKind::skeleton;
  QString key_;
  QPointer<QWidget> content_;
  QPointer<DesktopMediaGrid> grid_;
  QPointer<CalendarSection> calendar_;
};

}  // namespace vellora::views
