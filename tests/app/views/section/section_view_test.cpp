/*
 * Checks which content the section view puts up for a library state, and what the grid, the
 * calendar, the Cloud Trash titles and the loading skeleton take from the inputs. The fixture
 * keeps one view in a shown English window; a test fills the inputs, hands them to setInputs and
 * reads the resulting widgets by name, text, geometry or pixel. Handing new inputs to the same
 * view shows what is kept and what is replaced. Requests come back through callbacks that write to
 * `calls`, so that list is cleared before the step under test. Marker days and skeleton geometry
 * are also checked without a view.
 */
#include "app/views/section/section_view.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/empty_state.h"
#include "app/kit/mg/loading_shimmer.h"
#include "app/kit/mg/selection_model.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/icon_button.h"
#include "app/kit/qf/month_calendar_view.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/screen_reader_hidden.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/library/images/image_cache.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_day_headers.h"
#include "app/views/grid/tile_painter.h"
#include "app/views/grid/tile_thumbnails.h"
#include "app/views/section/calendar_section.h"
#include "app/views/section/cloud_trash_titles.h"
#include "app/views/section/section_skeleton.h"
#include "tests/app/views/grid/generated_items.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::views;
using shell::LibrarySection;

namespace {

// Tiles of one grey, made at once.
class GreyPicture final : public images::ImageProvider {
 public:
  explicit GreyPicture(QString key) : key_(std::move(key)) {}
  images::ImageKey key() const override { return images::ImageKey::of(key_, u"GreyPicture"_qs); }
  std::unique_ptr<images::ImageProvider> clone() const override {
    return std::make_unique<GreyPicture>(*this);
  }
  // The pool is ignored and nothing is awaited, so the picture is ready in the same call and no
  // tile waits for a worker thread.
  QCoro::Task<images::DecodedImage> load(QThreadPool&) const override {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    co_return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(image));
  }

 private:
  QString key_;
};

class GreyPictures final : public TileImageSource {
 public:
  std::unique_ptr<images::ImageProvider> thumbnail(const library::MediaEntry& item,
                                                   int) const override {
    return std::make_unique<GreyPicture>(item.key());
  }
};

// The fixed present of these tests. "Today" and the dates around 17 June 2026 in the expectations
// are counted from it, so moving it changes them.
const QDateTime kNow(QDate(2026, 6, 17), QTime(15, 0));

SectionItems someItems(std::size_t count = 40) {
  return SectionItems(library::IndexItemList(generated::generatedItems(count, 6, kNow)));
}

// A window with the app's English texts holding a section view.
class SectionViewTest : public ::testing::Test {
 protected:
  SectionViewTest() {
    // Made before the view, so the view finds the English texts above it in the window from the
    // start. The window owns both.
    new l10n::LocalizationScope(&window, l10n::appLocalizationDelegates(),
                                l10n::appSupportedLocales(), l10n::LocaleId{u"en"_qs, {}, {}});
    view = new SectionView(selection, thumbnails, nullptr, &window);
    window.resize(1200, 800);
    view->resize(1200, 800);
    window.show();
  }

  // Inputs for a library that has folders, with callbacks that note each request in `calls`. Tests
  // change single fields of the result before they hand it over.
  SectionViewInputs inputs(LibraryViewState state) {
    SectionViewInputs in;
    in.state = std::move(state);
    in.now = kNow;
    in.hasFolders = true;
    in.onRetry = [this] { calls << "RetryRequested"; };
    in.onClearFilters = [this] { calls << "FilterChanged"; };
    in.onAddFolder = [this] { calls << "AddFolder"; };
    in.onSelectDay = [this](const QDateTime& d) {
      calls << "DaySelected " + d.date().toString(Qt::ISODate);
    };
    in.onShowMonth = [this](const QDateTime& d) {
      calls << "MonthShown " + d.date().toString(Qt::ISODate);
    };
    return in;
  }

  // A state whose reading has finished without failure. Because `loaded` and `complete` are set,
  // an empty list here means that the section is empty, not that items are still on their way.
  static LibraryViewState loaded(LibrarySection section, SectionItems items = {}) {
    LibraryViewState state;
    state.section = section;
    state.items = std::move(items);
    state.loaded = true;
    state.complete = true;
    return state;
  }

  // Gives an empty text for content that isn't an empty state, so the comparison fails instead of
  // reading a null pointer.
  QString titleOf(QWidget* content) const {
    auto* empty = qobject_cast<kit::MgEmptyState*>(content);
    return empty ? empty->titleLabel()->text() : QString();
  }

  QWidget window;
  images::ImageCache cache;
  GreyPictures pictures;
  TileThumbnails thumbnails{cache, pictures};
  kit::SelectionModel selection;
  SectionView* view = nullptr;
  QStringList calls;
};

TEST_F(SectionViewTest, ContentFollowsTheState) {
  const LibrarySection timeline;
  const LibrarySection calendar = LibrarySection::of(SectionKind::calendar);
  const LibrarySection favourites = LibrarySection::of(SectionKind::favourites);
  LibraryViewState failed = loaded(timeline, someItems());
  // The items stay in the state, so the row shows that a failure hides them.
  failed.failed = true;
  LibraryViewState reading;
  reading.section = timeline;
  LibraryViewState videosOnly = loaded(favourites);
  // With a filter set, an empty section reads as no match and offers to clear the filter; the
  // unfiltered favourites further down have their own empty text.
  videosOnly.filter.kind = TimelineKind::videos;
  LibraryViewState waitingForCloud = loaded(timeline);
  waitingForCloud.complete = false;
  LibraryViewState day = loaded(calendar, someItems());
  day.selectedDay = QDate(2026, 6, 10);

  // One empty timeline ends in four ways, depending on the flags: no folders offers to add one,
  // showSkeletonWhenEmpty keeps the skeleton, an incomplete list with an active cloud catalog
  // keeps it too, and a complete list says "No items yet". The Cloud Trash row shows that
  // showSkeletonWhenEmpty also holds outside the timeline.
  const struct {
    const char* what;
    LibraryViewState state;
    bool hasFolders;
    bool showSkeletonWhenEmpty;
    bool cloudCatalogActive;
    QString name;
    QString title;
    QString button;  // pressed, when given
    QStringList calls;
  } cases[] = {
      {"failed wins over items",
       failed,
       true,
       false,
       false,
       "section-failed",
       "Couldn't read the library",
       "section-retry",
       {"RetryRequested"}},
      {"first reading", reading, true, false, false, "section-skeleton", "", "", {}},
      {"items", loaded(timeline, someItems()), true, false, false, "section-grid", "", "", {}},
      {"calendar day with items", day, true, false, false, "section-grid", "", "", {}},
      {"empty calendar day",
       loaded(calendar),
       true,
       false,
       false,
       "section-empty-day",
       "Nothing on this day.",
       "",
       {}},
      {"favourites filtered to videos",
       videosOnly,
       true,
       false,
       false,
       "section-no-match",
       "Nothing found",
       "section-clear-filters",
       {"FilterChanged"}},
      {"no folders",
       loaded(timeline),
       false,
       false,
       false,
       "section-empty",
       "Your photos in Vellora",
       "empty-add-folder",
       {"AddFolder"}},
      {"folder added, first reading runs",
       loaded(timeline),
       true,
       true,
       false,
       "section-skeleton",
       "",
       "",
       {}},
      {"timeline waits for the cloud catalog",
       waitingForCloud,
       true,
       false,
       true,
       "section-skeleton",
       "",
       "",
       {}},
      {"cloud catalog done",
       loaded(timeline),
       true,
       false,
       true,
       "section-empty",
       "No items yet",
       "",
       {}},
      {"empty favourites",
       loaded(favourites),
       true,
       false,
       false,
       "section-empty",
       "No favorites",
       "",
       {}},
      {"empty Cloud Trash",
       loaded(LibrarySection::of(SectionKind::cloudTrash)),
       true,
       true,
       false,
       "section-skeleton",
       "",
       "",
       {}},
  };
  for (const auto& c : cases) {
    // The rows share one view, so each also tests the change from the row before; the calls of
    // that row must go first.
    calls.clear();
    SectionViewInputs in = inputs(c.state);
    in.hasFolders = c.hasFolders;
    in.showSkeletonWhenEmpty = c.showSkeletonWhenEmpty;
    in.cloudCatalogActive = c.cloudCatalogActive;
    view->setInputs(in);
    ASSERT_TRUE(view->content()) << c.what;
    EXPECT_EQ(view->content()->objectName(), c.name) << c.what;
    if (!c.title.isEmpty()) {
      EXPECT_EQ(titleOf(view->content()), c.title) << c.what;
    }
    if (!c.button.isEmpty()) {
      auto* button = view->content()->findChild<kit::MgButton*>(c.button);
      ASSERT_TRUE(button) << c.what;
      button->accessibilityPress();
    }
    // Rows without a button expect an empty list, which proves that setting the inputs makes no
    // request by itself.
    EXPECT_EQ(calls, c.calls) << c.what;
    // Only the timeline without folders offers to add one.
    const bool offersFolder = view->content()->findChild<QWidget*>("empty-add-folder");
    EXPECT_EQ(offersFolder, c.button == "empty-add-folder") << c.what;
  }
}

TEST_F(SectionViewTest, EmptySectionsSayWhatTheyHold) {
  const struct {
    SectionKind kind;
    const char* title;
    const char* message;
  } cases[] = {
      {SectionKind::folder, "Empty folder", "The photos and videos in this folder show up here."},
      {SectionKind::album, "Empty album",
       "Drag photos and videos from the grid to the album in the sidebar, or use Item → Add to "
       "Album…"},
      {SectionKind::hidden, "Nothing hidden",
       "What you hide leaves the timeline and the albums and stays here. The files stay in their "
       "folders."},
      {SectionKind::videos, "No videos", "The videos in your library folders show up here."},
      {SectionKind::favourites, "No favorites", "The items you favorite show up here."},
      {SectionKind::cloudTrash, "Nothing in the Cloud Trash",
       "What you delete from the cloud stays here for 30 days."},
      {SectionKind::timeline, "No items yet",
       "The photos and videos from the library folders show up here."},
  };
  for (const auto& c : cases) {
    // An album needs its number and a folder its path; the other kinds are complete with the kind
    // alone.
    LibrarySection section = c.kind == SectionKind::album    ? LibrarySection::album(4)
                             : c.kind == SectionKind::folder ? LibrarySection::folder("1/a")
                                                             : LibrarySection::of(c.kind);
    view->setInputs(inputs(loaded(section)));
    auto* empty = qobject_cast<kit::MgEmptyState*>(view->content());
    ASSERT_TRUE(empty) << c.title;
    EXPECT_EQ(empty->titleLabel()->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(empty->messageLabel()->text(), QString::fromUtf8(c.message));
    // The inputs say that there are folders, so even the timeline has no button to add one.
    EXPECT_FALSE(empty->actionRow()) << c.title;
  }
}

TEST_F(SectionViewTest, TheGridKeepsItsKeyUntilTheSectionOrDayChanges) {
  view->setInputs(inputs(loaded(LibrarySection(), someItems())));
  // A QPointer turns null when its object is deleted. That shows a replaced grid even if the new
  // one got the same address.
  QPointer<DesktopMediaGrid> grid = view->grid();
  ASSERT_TRUE(grid);
  // The name is the section, a dash and the day, which is empty without a selected day.
  EXPECT_EQ(grid->objectName(), "grid-timeline-");
  view->setInputs(inputs(loaded(LibrarySection(), someItems(50))));
  EXPECT_EQ(view->grid(), grid.data());
  // New items in the same section go to the existing grid: 40 become 50 without a new widget.
  EXPECT_EQ(grid->items().size(), 50u);

  LibraryViewState day = loaded(LibrarySection::of(SectionKind::calendar), someItems());
  day.selectedDay = QDate(2026, 6, 10);
  view->setInputs(inputs(day));
  // The old grid is deleted inside setInputs; no event loop runs before this check.
  EXPECT_FALSE(grid);
  grid = view->grid();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->objectName(), "grid-calendar-2026-06-10T00:00:00");
  day.selectedDay = QDate(2026, 6, 11);
  view->setInputs(inputs(day));
  EXPECT_FALSE(grid);
  EXPECT_EQ(view->grid()->objectName(), "grid-calendar-2026-06-11T00:00:00");
}

TEST_F(SectionViewTest, CalendarSitsBesideOrAboveTheDay) {
  LibraryViewState state = loaded(LibrarySection::of(SectionKind::calendar), someItems(3));
  state.selectedDay = QDate(2026, 6, 17);
  state.dayCounts = {{"2026-06-16", 2}, {"2026-06-17", 3}, {"2026-06-20", 1}};
  view->setInputs(inputs(state));
  CalendarSection* section = view->calendarSection();
  ASSERT_TRUE(section);
  QApplication::processEvents();
  EXPECT_EQ(section->calendar()->objectName(), "section-calendar");
  EXPECT_EQ(section->header(), "Today · 3 items");
  EXPECT_EQ(section->content(), view->content());
  EXPECT_TRUE(section->pane()->isAncestorOf(view->content()));

  // 1200 x 800: a 320 px column on the left, the divider, then the day.
  EXPECT_EQ(section->calendarBox()->geometry(), QRect(0, 0, 320, 800));
  EXPECT_EQ(section->divider()->geometry(), QRect(320, 0, 1, 800));
  EXPECT_EQ(section->pane()->geometry(), QRect(321, 0, 879, 800));
  EXPECT_EQ(section->calendar()->width(), 320 - 24);

  // 600 wide: centred above the day, at most 344 px.
  view->resize(600, 800);
  // Read straight after the resize, so the section has to lay itself out in the resize itself.
  const QRect box = section->calendarBox()->geometry();
  EXPECT_EQ(box.width(), 344);
  EXPECT_EQ(box.left(), (600 - 344) / 2);
  // QRect::bottom() is the last row inside the box, so the divider takes the row at bottom() + 1
  // and the day starts at bottom() + 2.
  EXPECT_EQ(section->divider()->geometry(), QRect(0, box.bottom() + 1, 600, 1));
  EXPECT_EQ(section->pane()->geometry().top(), box.bottom() + 2);
  EXPECT_GT(section->pane()->height(), 200);

  // Picking a day, paging and Today go to the section state.
  const kit::QfMonthCalendar* calendar = section->calendar();
  EXPECT_EQ(calendar->state().settings().lastDate->date(), QDate(2026, 6, 17));
  const auto& markers = calendar->state().settings().markers;
  EXPECT_TRUE(markers.contains(QDate(2026, 6, 16)));
  EXPECT_FALSE(markers.contains(QDate(2026, 6, 20)));  // after today
  // The selection moves off today first. The Today button then asks for 17 June, the day of kNow,
  // and the list is cleared in between so that only the press counts.
  state.selectedDay = QDate(2026, 6, 10);
  view->setInputs(inputs(state));
  calls.clear();
  section->calendar()->todayButton()->accessibilityPress();
  EXPECT_EQ(calls, QStringList{"DaySelected 2026-06-17"});
}

TEST(CalendarDayMarkers, FiftySixDaysUpToToday) {
  // The counts sit on the edges: the range runs from 25 May to 19 July, 7 + 30 + 19 = 56 days, so
  // 24 May and 20 July fall one day outside. 2 June lies inside, but its count of 0 earns no
  // marker.
  const DayCounts counts = {{"2026-05-24", 1}, {"2026-05-25", 1}, {"2026-06-30", 4},
                            {"2026-07-19", 2}, {"2026-07-20", 2}, {"2026-06-02", 0}};
  const struct {
    const char* what;
    QDate today;
    QList<QDate> marked;
  } cases[] = {
      {"today far ahead: 25 May to 19 July",
       QDate(2026, 12, 1),
       {QDate(2026, 5, 25), QDate(2026, 6, 30), QDate(2026, 7, 19)}},
      {"future days never carry a marker", QDate(2026, 6, 29), {QDate(2026, 5, 25)}},
  };
  for (const auto& c : cases) {
    // The keys are sorted so that the comparison doesn't depend on the order of the map. With 29
    // June as today, 30 June drops out although it has 4 items.
    QList<QDate> marked = calendarDayMarkers(QDate(2026, 6, 14), c.today, counts).keys();
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, c.marked) << c.what;
  }
  // The key alone marks a day; the value kept under it is empty.
  EXPECT_TRUE(calendarDayMarkers(QDate(2026, 6, 1), QDate(2026, 7, 1), counts)
                  .value(QDate(2026, 6, 30))
                  .isEmpty());
}

TEST_F(SectionViewTest, CloudTrashTitlesCountTheDaysLeft) {
  // Days are counted by date, not by hours. 10 June plus 30 days is 10 July: on 9 July 1 day is
  // left, on 10 July 0, and on 12 July the count stays at 0 instead of going to -2.
  const QDateTime trashed(QDate(2026, 6, 10), QTime(0, 0));
  const struct {
    const char* what;
    QDateTime now;
    int days;
    QString title;
  } cases[] = {
      {"trashed today", QDateTime(QDate(2026, 6, 10), QTime(10, 0)), 30,
       "Wed, Jun 10 · leaves in 30 days"},
      {"until midnight", QDateTime(QDate(2026, 6, 10), QTime(23, 59)), 30,
       "Wed, Jun 10 · leaves in 30 days"},
      {"29 days later", QDateTime(QDate(2026, 7, 9), QTime(10, 0)), 1,
       "Wed, Jun 10 · leaves in 1 day"},
      {"the 30th day", QDateTime(QDate(2026, 7, 10), QTime(0, 0)), 0, "Wed, Jun 10 · leaves today"},
      {"after the 30th day", QDateTime(QDate(2026, 7, 12), QTime(8, 0)), 0,
       "Wed, Jun 10 · leaves today"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cloudTrashDaysLeft(trashed, c.now), c.days) << c.what;
    SectionViewInputs in = inputs(loaded(LibrarySection::of(SectionKind::cloudTrash), someItems()));
    in.now = c.now;
    view->setInputs(in);
    EXPECT_EQ(view->dayTitle(trashed, "Wed, Jun 10"), c.title) << c.what;
  }
  view->setInputs(inputs(loaded(LibrarySection(), someItems())));
  EXPECT_EQ(view->dayTitle(trashed, "Wed, Jun 10"), "Wed, Jun 10");
}

// The grid gets what the section holds: the Cloud Trash's day titles, the favourites, the
// cloud-badge setting, no drags out of the Cloud Trash or Hidden, and the window's own inputs.
TEST_F(SectionViewTest, TheGridTakesTheSectionsTitlesBadgesAndInputs) {
  std::vector<library::MediaEntry> entries = generated::generatedItems(12, 3, kNow);
  // The first item becomes a cloud one so that tile 0 can carry a badge; tile 1 stays as generated
  // and serves as the favourite and the dragged tile.
  library::MediaEntry::Fields cloud = entries[0].fields();
  cloud.key = u"c:abc"_qs;
  cloud.origin = library::MediaOrigin::cloud;
  entries[0] = library::MediaEntry(cloud);
  const SectionItems items{library::IndexItemList(entries)};
  QStringList prepared;
  // Gives the view a section of this kind with the same items, then builds the grid's layout at
  // once, because the day headers and tile looks are read from it without waiting for a paint.
  const auto shown = [&](SectionKind kind, bool badges) {
    LibraryViewState state = loaded(LibrarySection::of(kind), items);
    state.favoriteKeys = {entries[1].key()};
    SectionViewInputs in = inputs(state);
    in.cloudBadges = badges;
    in.prepareGrid = [&prepared, this](DesktopMediaGrid& grid) {
      prepared << grid.objectName();
      // Replaces the real drag, whose own event loop would block the test, by a note in `calls`.
      grid.setDragRunner([this](QDrag&) { calls << "dragged"; });
    };
    view->setInputs(in);
    DesktopMediaGrid* grid = view->grid();
    grid->build();
    return grid;
  };
  // The two timeline rows differ only in the setting and show that it decides the badge there. The
  // Cloud Trash and Hidden rows refuse the drag.
  const struct {
    SectionKind kind;
    bool badges;
    bool titled, cloudBadge, drags;
  } cases[] = {
      {SectionKind::cloudTrash, true, true, true, false},
      {SectionKind::timeline, false, false, false, true},
      {SectionKind::timeline, true, false, true, true},
      {SectionKind::hidden, false, false, false, false},
  };
  for (const auto& c : cases) {
    // The timeline rows leave "dragged" behind, which would fail the Hidden row.
    calls.clear();
    DesktopMediaGrid* grid = shown(c.kind, c.badges);
    const QString what = grid->objectName() + (c.badges ? " badges" : "");
    ASSERT_TRUE(grid->layout()) << what.toStdString();
    EXPECT_EQ(grid->dayHeaders().viewOf(0).title.contains(" · leaves in "), c.titled)
        << grid->dayHeaders().viewOf(0).title.toStdString();
    EXPECT_EQ(grid->tileLook(0).cloudBadge, c.cloudBadge) << what.toStdString();
    EXPECT_TRUE(grid->tileLook(1).favourite) << what.toStdString();
    grid->startTileDrag(1);
    EXPECT_EQ(calls.contains("dragged"), c.drags) << what.toStdString();
  }
  // Once for each grid made, before it shows (the timeline's grid was kept).
  EXPECT_EQ(prepared, QStringList({"grid-cloud-trash-", "grid-timeline-", "grid-hidden-"}));
}

// With oldest first the grid reads the section's list from its end: the same list object, not
// a copy, shown in the other order and laid out again as new content.
TEST_F(SectionViewTest, OldestFirstIsTheSameListReadFromItsEnd) {
  const SectionItems newest = someItems(30);
  view->setInputs(inputs(loaded(LibrarySection(), newest)));
  DesktopMediaGrid* grid = view->grid();
  grid->build();
  // The count so far, to see that the new order costs exactly one more layout.
  const int builds = grid->layoutBuilds();

  view->setInputs(inputs(loaded(LibrarySection(), newest.reversedView())));
  ASSERT_EQ(view->grid(), grid);
  EXPECT_TRUE(grid->items().reversed());
  EXPECT_EQ(&grid->items().list().front(), &newest.list().front());  // shared, not copied
  grid->build();
  EXPECT_EQ(grid->layoutBuilds(), builds + 1);
  // Places mirror: index i of the 30 becomes 29 - i, so the last item comes first.
  EXPECT_EQ(grid->indexOfKey(newest[29].key()), 0);
  EXPECT_EQ(grid->indexOfKey(newest[0].key()), 29);
  const std::shared_ptr<const GridLayout> layout = grid->layout();
  ASSERT_GT(layout->entryCount(), 0);
  // Days run from the oldest: the first header is the oldest item's day.
  EXPECT_EQ(layout->entry(0).dayKey(), newest[29].dayKey());
}

// The loading section's squares shimmer as one surface under the loading area's band, which
// stops under reduced motion; the whole is kept from screen readers.
TEST_F(SectionViewTest, TheSkeletonShimmersUnderTheLoadingBand) {
  LibraryViewState reading;
  reading.section = LibrarySection();
  SectionViewInputs in = inputs(reading);
  view->setInputs(in);
  auto* shimmer = qobject_cast<kit::MgLoadingShimmer*>(view->content());
  ASSERT_TRUE(shimmer);
  EXPECT_EQ(shimmer->objectName(), "section-skeleton");
  EXPECT_TRUE(kit::isHiddenFromScreenReaders(shimmer));
  SectionSkeleton* skeleton = view->skeleton();
  ASSERT_TRUE(skeleton);
  EXPECT_EQ(skeleton->parentWidget(), shimmer);
  in.tileSize = 96;
  view->setInputs(in);
  EXPECT_EQ(view->skeleton(), skeleton) << "the same skeleton takes the new tile size";
  EXPECT_EQ(skeleton->tileSize(), 96);

  // At the start of a sweep the band lies left of the area: every square shows the base.
  QApplication::processEvents();
  QVariantAnimation* sweep = shimmer->animation();
  ASSERT_TRUE(sweep);
  // Paused so that setCurrentTime() alone moves the band and the picture doesn't depend on how
  // fast the test runs.
  sweep->pause();
  sweep->setCurrentTime(0);
  const QColor base = kit::QfPalette::of(shimmer).paintedTrack().toQColor();
  const QImage start = shimmer->grab().toImage();
  // The first square starts at 12, 44; ten pixels in, the sample is clear of its edge.
  EXPECT_EQ(start.pixelColor(12 + 10, 44 + 10).rgb(), base.rgb());
  // Halfway the band's centre crosses the middle: lighter there than at the edge.
  sweep->setCurrentTime(kit::MgLoadingShimmer::kPeriodMs / 2);
  const QImage halfway = shimmer->grab().toImage();
  // The centres of the first square and of the one at the middle of a row.
  const SkeletonGeometry g = skeleton->geometry();
  ASSERT_GT(g.columns, 4);
  const int first = int(SectionSkeleton::kLeft + g.cell / 2);
  // Squares lie one cell plus a gap of 2 apart, so this is the left edge, the steps of half the
  // columns, then half a cell.
  const int middle = int(SectionSkeleton::kLeft + (g.columns / 2) * (g.cell + 2) + g.cell / 2);
  EXPECT_GT(halfway.pixelColor(middle, 44 + 10).lightness(),
            halfway.pixelColor(first, 44 + 10).lightness());
  const QString artifacts = qEnvironmentVariable("VELLORA_TEST_ARTIFACTS");
  if (!artifacts.isEmpty() && QDir().mkpath(artifacts)) {
    halfway.save(artifacts + u"/section-skeleton-shimmer.png"_qs);
  }

  // Reduced motion: the band goes and the squares stay in the base colour.
  kit::QfMotion::setPlatformReduceMotion(true);
  QApplication::processEvents();
  EXPECT_EQ(shimmer->animation(), nullptr);
  // Taken before the setting goes back. The setting is shared by the whole process, so it must not
  // stay on for later tests, and the EXPECT above lets the test run on to the reset even when it
  // fails.
  const QImage still = shimmer->grab().toImage();
  kit::QfMotion::setPlatformReduceMotion(false);
  EXPECT_EQ(still.pixelColor(middle, 44 + 10).rgb(), base.rgb());
}

TEST(SectionSkeletonTest, SquaresFollowTheGrid) {
  // In the first row 1000 leaves 972 for squares, 4 gaps of 2 take 8, and 964 / 5 is 192.8. A
  // width of 20 leaves nothing, yet one column is reported, with a cell of 0 and no rows. Zero
  // height still gives columns and cell: (972 - 9 × 2) / 10 = 95.4.
  const struct {
    const char* what;
    double width, height, tile;
    SkeletonGeometry geometry;
  } cases[] = {
      // 972 px of content at 176: 5 columns of (972 - 8) / 5.
      {"a window", 1000, 800, 176, {5, 192.8, 5}},
      {"tall areas stop at 12 rows", 1000, 10000, 176, {5, 192.8, 12}},
      {"no width, no squares", 20, 800, 176, {1, 0, 0}},
      {"no height", 1000, 0, 96, {10, 95.4, 0}},
  };
  for (const auto& c : cases) {
    const SkeletonGeometry g = SectionSkeleton::geometryFor(c.width, c.height, c.tile);
    EXPECT_EQ(g.columns, c.geometry.columns) << c.what;
    EXPECT_NEAR(g.cell, c.geometry.cell, 1e-9) << c.what;
    EXPECT_EQ(g.rows, c.geometry.rows) << c.what;
  }
  // Alone, the skeleton carries the name and the hiding from screen readers that the shimmer
  // carries in the view.
  SectionSkeleton skeleton(176);
  EXPECT_EQ(skeleton.objectName(), "section-skeleton");
  EXPECT_TRUE(kit::isHiddenFromScreenReaders(&skeleton));

  // Without a shimmer above it the squares take the tiles' own empty fill, from 12 left and 44
  // down; the space between them stays clear.
  skeleton.resize(1000, 400);
  const QImage shot = skeleton.grab().toImage();
  // Taken from the tiles' own function, so the squares must follow any change to it.
  const QColor fill = tileBackgroundOf(kit::QfPalette::of(&skeleton)).toQColor();
  EXPECT_EQ(shot.pixelColor(12 + 10, 44 + 10).rgb(), fill.rgb());
  EXPECT_NE(shot.pixelColor(12 + 10, 44 - 4).rgb(), fill.rgb());
}

}  // namespace
