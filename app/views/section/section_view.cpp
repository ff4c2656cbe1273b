/*
 * Turns each set of inputs into the widget at the centre of the window. setInputs stores the
 * inputs, adds or removes the calendar frame, works out the content kind and its key, and builds a
 * new content widget only when one of these changed or the old widget is gone. A grid or skeleton
 * that stays is updated in place. The widgets are held through QPointers, so deleting one clears
 * the pointer, and the later steps rely on that.
 */
#include "app/views/section/section_view.h"

#include "app/kit/base/day_label_messages.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/empty_state.h"
#include "app/kit/mg/loading_shimmer.h"
#include "app/kit/qf/screen_reader_hidden.h"
#include "app/l10n/app/app_localizations.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_controller.h"
#include "app/views/section/calendar_section.h"
#include "app/views/section/cloud_trash_titles.h"
#include "app/views/section/section_skeleton.h"

#include <QVBoxLayout>

namespace vellora::views {

SectionView::SectionView(kit::SelectionModel& selection, TileThumbnails& thumbnails,
                         GridController* controller, QWidget* parent)
    : QWidget(parent), selection_(selection), thumbnails_(thumbnails), controller_(controller) {
  setObjectName(QStringLiteral("section-view"));
}

SectionView::~SectionView() = default;

// The day the state was opened on wins over the clock, so today does not move at midnight while
// openedOn is set.
QDate SectionView::today() const {
  if (inputs_.state.openedOn.isValid()) return inputs_.state.openedOn;
  return inputs_.now.toLocalTime().date();
}

QDate SectionView::selectedDay() const {
  return inputs_.state.selectedDay.isValid() ? inputs_.state.selectedDay : today();
}

// Names what the content widget was built from; a different key means a new widget. An empty
// section's key holds the section kind and hasFolders because its message depends on both. The
// remaining kinds need only their number.
QString SectionView::contentKey(SectionContentKind kind) const {
  switch (kind) {
    case SectionContentKind::grid:
      return sectionGridKey(inputs_.state, selectedDay());
    case SectionContentKind::empty:
      return QStringLiteral("empty-%1-%2")
          .arg(int(inputs_.state.section.kind()))
          .arg(inputs_.hasFolders);
    default:
      return QString::number(int(kind));
  }
}

void SectionView::setInputs(SectionViewInputs inputs) {
  // Stored first, because the helpers below read inputs_ and not the argument.
  inputs_ = std::move(inputs);
  const bool isCalendar = inputs_.state.section.kind() == SectionKind::calendar;
  if (isCalendar && !calendar_) {
    // The plain content goes before the frame arrives. This clears content_, so the check below
    // builds a new widget for the day pane even if kind and key are unchanged.
    delete content_.data();
    calendar_ = new CalendarSection(this);
    calendar_->setGeometry(rect());
    calendar_->show();
  } else if (!isCalendar && calendar_) {
    // The day pane owns its content, so the content goes with the frame and content_ becomes null.
    // The check below then builds one that sits directly in this view.
    delete calendar_.data();
  }
  if (calendar_) updateCalendar();

  const SectionContentKind kind = sectionContentKind(
      inputs_.state,
      {inputs_.hasFolders, inputs_.showSkeletonWhenEmpty, inputs_.cloudCatalogActive});
  const QString key = contentKey(kind);
  if (!content_ || kind != kind_ || key != key_) {
    kind_ = kind;
    // Must be set before makeContent, which names the grid after key_.
    key_ = key;
    // Cleared before makeContent, which sets it again only for a grid. Otherwise it would still
    // point to the old grid, which lives until placeContent replaces it.
    grid_ = nullptr;
    placeContent(makeContent(kind));
  }
  if (grid_) {
    grid_->setTileSize(inputs_.tileSize);
    // The calendar shows a single day, already named in the pane's title line, so its grid needs
    // no day headers.
    grid_->setGroupByDay(!isCalendar);
    grid_->setFavourites(inputs_.state.favoriteKeys);
    grid_->setCloudBadges(inputs_.cloudBadges);
    // Already in the order to show: read from its end for oldest first, never copied here.
    grid_->setItems(inputs_.state.items);
  }
  // The tile size is not part of the key, so a zoom step while loading resizes the squares without
  // a new skeleton.
  if (SectionSkeleton* skeleton = this->skeleton()) skeleton->setTileSize(inputs_.tileSize);
}

QWidget* SectionView::makeContent(SectionContentKind kind) {
  switch (kind) {
    case SectionContentKind::skeleton: {
      // The squares shimmer as one surface under the loading area's band.
      auto* skeleton = new SectionSkeleton(inputs_.tileSize);
      skeleton->setObjectName(QStringLiteral("section-skeleton-squares"));
      // skeleton() later finds the squares through this wrapper's child().
      auto* shimmer = new kit::MgLoadingShimmer(skeleton, QString());
      shimmer->setObjectName(QStringLiteral("section-skeleton"));
      kit::setHiddenFromScreenReaders(shimmer);
      return shimmer;
    }
    case SectionContentKind::grid: {
      auto* holder = new QWidget;
      holder->setObjectName(QStringLiteral("section-grid"));
      auto* layout = new QVBoxLayout(holder);
      layout->setContentsMargins(0, 0, 0, 0);
      grid_ = new DesktopMediaGrid(selection_, thumbnails_, holder);
      grid_->setObjectName(key_);
      const SectionKind section = inputs_.state.section.kind();
      // Items leave neither Hidden nor the Cloud Trash by dragging.
      grid_->setDragOutEnabled(section != SectionKind::hidden &&
                               section != SectionKind::cloudTrash);
      if (section == SectionKind::cloudTrash) {
        // The title is worked out when the grid asks for it, so it uses the inputs held at that
        // moment.
        grid_->setDayTitleFunction(
            [this](const QDateTime& day, const QString& title) -> std::optional<QString> {
              return dayTitle(day, title);
            });
      }
      // Runs before the controller is attached and before placeContent shows the holder, so
      // neither meets a grid without the window's settings.
      if (inputs_.prepareGrid) inputs_.prepareGrid(*grid_);
      layout->addWidget(grid_);
      if (controller_) controller_->attach(grid_);
      return holder;
    }
    default:
      return makeEmptyState(kind);
  }
}

// Builds the contents that consist of a message and at most one button. The texts are looked up
// from this view, as the new widgets have no parent yet. Button handlers read inputs_ when
// pressed, so callbacks replaced by a later setInputs take effect without a new widget.
QWidget* SectionView::makeEmptyState(SectionContentKind kind) {
  const auto texts = l10n::AppLocalizations::of(this);
  switch (kind) {
    case SectionContentKind::failed: {
      auto* retry = new kit::MgButton(
          texts->tryAgain(),
          [this] {
            if (inputs_.onRetry) inputs_.onRetry();
          },
          kit::MgButtonKind::primary);
      retry->setObjectName(QStringLiteral("section-retry"));
      auto* view =
          new kit::MgEmptyState(texts->libraryReadFailed(), texts->filesUnchangedTryAgain(),
                                kit::QfIcons::warning, {retry});
      view->setObjectName(QStringLiteral("section-failed"));
      return view;
    }
    case SectionContentKind::emptyDay: {
      auto* view =
          new kit::MgEmptyState(texts->nothingOnThisDay(), std::nullopt, kit::QfIcons::calendar);
      view->setObjectName(QStringLiteral("section-empty-day"));
      return view;
    }
    case SectionContentKind::noMatch: {
      auto* clear = new kit::MgButton(texts->clearFilters(), [this] {
        if (inputs_.onClearFilters) inputs_.onClearFilters();
      });
      clear->setObjectName(QStringLiteral("section-clear-filters"));
      auto* view =
          new kit::MgEmptyState(texts->filtersNoMatchTitle(), texts->filtersNoMatchMessage(),
                                kit::QfIcons::filter, {clear});
      view->setObjectName(QStringLiteral("section-no-match"));
      return view;
    }
    // Reached for an empty section; only a message with addFolder set gets the button.
    default: {
      const SectionEmptyMessage message =
          sectionEmptyMessage(*texts, inputs_.state.section.kind(), inputs_.hasFolders);
      std::vector<QWidget*> actions;
      if (message.addFolder) {
        auto* add = new kit::MgButton(
            texts->addFolder(),
            [this] {
              if (inputs_.onAddFolder) inputs_.onAddFolder();
            },
            kit::MgButtonKind::primary);
        add->setObjectName(QStringLiteral("empty-add-folder"));
        actions.push_back(add);
      }
      auto* view =
          new kit::MgEmptyState(message.title, message.message, message.icon, std::move(actions));
      view->setObjectName(QStringLiteral("section-empty"));
      return view;
    }
  }
}

// Takes over a widget without a parent and disposes of the previous one: the calendar's pane does
// so itself, otherwise it is deleted here. content_ is assigned last, since until then it still
// names the old widget.
void SectionView::placeContent(QWidget* content) {
  if (calendar_) {
    calendar_->setContent(content);
  } else {
    delete content_.data();
    content->setParent(this);
    content->setGeometry(rect());
    // Qt keeps a child hidden when it is added to a parent that is already visible, until it is
    // shown.
    content->show();
  }
  content_ = content;
}

void SectionView::updateCalendar() {
  const auto texts = l10n::AppLocalizations::of(this);
  const kit::RelativeDateFormatter dates =
      kit::relativeDateFormatterOf(this, l10n::TimeFormat::full, inputs_.now);
  const QDate day = selectedDay();
  QString header = dates.dayLabel(day.startOfDay());
  // The count waits until the section has loaded, so a day still being read is not announced as
  // having 0 items.
  if (inputs_.state.loaded) {
    header += QStringLiteral(" · ") + texts->itemsCount(qint64(inputs_.state.items.size()));
  }
  CalendarSectionInputs in;
  // Without a month in the state the calendar opens on today's month, even if the selected day
  // lies in another.
  in.visibleMonth = inputs_.state.visibleMonth.isValid() ? inputs_.state.visibleMonth : today();
  in.selectedDay = day;
  in.today = today();
  in.dayCounts = inputs_.state.dayCounts;
  in.weekFirstDay = inputs_.weekFirstDay;
  in.header = header;
  in.localeName = dates.localeName();
  in.onSelectDay = inputs_.onSelectDay;
  in.onShowMonth = inputs_.onShowMonth;
  calendar_->setInputs(std::move(in));
}

// Content of any other kind fails the cast and gives null.
SectionSkeleton* SectionView::skeleton() const {
  auto* shimmer = qobject_cast<kit::MgLoadingShimmer*>(content_.data());
  return shimmer ? qobject_cast<SectionSkeleton*>(shimmer->child()) : nullptr;
}

QString SectionView::dayTitle(const QDateTime& day, const QString& defaultTitle) const {
  if (inputs_.state.section.kind() != SectionKind::cloudTrash) return defaultTitle;
  return cloudTrashDayTitle(*l10n::AppLocalizations::of(this), defaultTitle, day, inputs_.now);
}

void SectionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the children, so their size is set here. In the calendar section only the
  // frame is resized, because the content lies within its pane.
  if (calendar_) {
    calendar_->setGeometry(rect());
  } else if (content_) {
    content_->setGeometry(rect());
  }
}

}  // namespace vellora::views
