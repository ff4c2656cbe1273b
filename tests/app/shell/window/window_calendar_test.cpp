// The calendar in the library window over the real section state holder: a click on a day
// lists that day's items, through the window, the holder and its reload.

#include "app/kit/qf/calendar_day.h"
#include "app/library/images/image_cache.h"
#include "app/shell/window/library_window.h"
#include "app/shell/window/window_adapters.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/tile_thumbnails.h"
#include "app/views/section/calendar_section.h"
#include "app/views/section/section_view.h"
#include "app/views/state/library_view_state_holder.h"
#include "app/views/state/section_sources_set.h"
#include "tests/app/shell/window/window_state_rig.h"
#include "tests/app/views/grid/grid_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace vellora;
using namespace vellora::shell;
using namespace vellora::shell::testing;
using namespace Qt::StringLiterals;
using vellora::testing::spinUntil;

namespace {

// An item taken at noon on `day`.
MediaEntry takenOn(int n, const QDate& day) {
  MediaEntry::Fields f;
  f.key = QStringLiteral("f:%1").arg(n, 32, 10, QLatin1Char('0'));
  f.kind = library::MediaKind::image;
  f.takenTime = QDateTime(day, QTime(12, 0));
  f.name = QStringLiteral("a.jpg");
  f.origin = library::MediaOrigin::device;
  return MediaEntry(f);
}

// The library's days as the readers answer them: each read answers a turn of the event loop
// later, as a worker's would, and is written down.
class DaySources final : public views::SectionSources {
 public:
  std::vector<MediaEntry> items;
  mutable QStringList reads;

  views::Feed<views::SectionContents> timeline(const views::TimelineFilter&) const override {
    return later(views::SectionContents{library::IndexItemList(items), {}, true});
  }
  views::Feed<views::SectionContents> collection(views::GalleryCollection) const override {
    return later(views::SectionContents{{}, {}, true});
  }
  views::Feed<views::SectionContents> hidden() const override {
    return later(views::SectionContents{{}, {}, true});
  }
  views::Feed<views::SectionContents> folder(const QString&) const override {
    return later(views::SectionContents{{}, {}, true});
  }
  views::Feed<views::SectionContents> dayItems(const QString& day) const override {
    reads << day;
    std::vector<MediaEntry> onDay;
    for (const MediaEntry& item : items) {
      if (item.takenTime().toLocalTime().date().toString(Qt::ISODate) == day) {
        onDay.push_back(item);
      }
    }
    return later(views::SectionContents{library::IndexItemList(std::move(onDay)), {}, true});
  }
  views::Feed<views::KeyedItemsView> dayCounts() const override {
    views::KeyedItemsView counts;
    for (const MediaEntry& item : items) {
      const QString day = item.takenTime().toLocalTime().date().toString(Qt::ISODate);
      counts.dayCounts.insert(day, counts.dayCounts.value(day) + 1);
    }
    counts.loaded = true;
    return later(counts);
  }
  views::Feed<views::AlbumContents> album(qint64) const override {
    return later(views::AlbumContents{});
  }
  views::Feed<library::IndexItemList> cloudTrash() const override {
    return later(library::IndexItemList{});
  }

 private:
  template <typename T>
  static views::Feed<T> later(T value) {
    return views::Feed<T>([value](typename views::Feed<T>::Sink sink) {
      QTimer::singleShot(0, [sink, value] { sink->value(value); });
      return core::Subscription();
    });
  }
};

const QDate kToday(2024, 3, 20);

class WindowCalendarTest : public ::testing::Test {
 protected:
  WindowCalendarTest() {
    r.rig.manualClock.setNow(QDateTime(kToday, QTime(10, 0)));
    r.window->resize(1280, 800);
    r.window->show();
    // Two on the 5th, one on the last day of February (shown outside the month), none on
    // the 6th.
    sources.items = {takenOn(1, QDate(2024, 3, 5)), takenOn(2, QDate(2024, 3, 5)),
                     takenOn(3, QDate(2024, 2, 29))};
    LibraryWindowServices services = r.services();
    services.openViewState = [this]() -> std::unique_ptr<WindowViewState> {
      return std::make_unique<WindowViewStateOver>(
          std::make_shared<views::LibraryViewStateHolder>(sources));
    };
    window = new LibraryWindow(std::move(services), thumbnails, {}, nullptr, r.window.get());
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(spinUntil([&] { return window->state().preferencesLoaded(); }));
    r.sidebar.publish(rootsShown());
  }
  ~WindowCalendarTest() override { delete window; }

  static views::SidebarState rootsShown() {
    views::SidebarState sidebar;
    library::LibraryRoot root;
    root.id = u"r1"_s;
    root.path = u"/photos/Pictures"_s;
    root.displayName = u"Pictures"_s;
    root.available = true;
    sidebar.roots = {root};
    sidebar.rootsLoaded = true;
    return sidebar;
  }

  // Control+2, then the calendar once its first day and counts are read.
  void openCalendar() {
    QTest::keyClick(r.window->windowHandle(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(window->state().navigation().currentSection().kind(), views::SectionKind::calendar);
    ASSERT_TRUE(spinUntil([&] { return shown().loaded && shown().dayCounts.size() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return cell(QDate(2024, 3, 5)) != nullptr; }));
  }
  const views::LibraryViewState& shown() const { return window->state().viewState()->state(); }

  // The day button of `day` on the page on screen (the pages beside it are laid out too).
  kit::QfCalendarDay* cell(const QDate& day) const {
    window->build();
    for (auto* c : window->findChildren<kit::QfCalendarDay*>()) {
      if (c->data().date.date() == day && c->visibleRegion().boundingRect() == c->rect()) return c;
    }
    return nullptr;
  }
  // A click as the platform sends it, at the centre of the day's button.
  void click(const QDate& day) {
    kit::QfCalendarDay* c = cell(day);
    ASSERT_NE(c, nullptr) << day.toString(Qt::ISODate).toStdString();
    const QPoint at = c->mapTo(r.window.get(), c->rect().center());
    // The click's handler rebuilds the calendar; the button it runs in must outlive it.
    QObject watch;
    bool deletedInClick = false;
    QObject::connect(c, &QObject::destroyed, &watch, [&deletedInClick] { deletedInClick = true; });
    QTest::mouseClick(r.window->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(deletedInClick) << day.toString(Qt::ISODate).toStdString();
  }
  QStringList listedKeys() const {
    QStringList keys;
    views::DesktopMediaGrid* grid = window->sectionView()->grid();
    if (!grid) return keys;
    for (std::size_t i = 0; i < grid->items().size(); ++i) keys << grid->items()[i].key();
    return keys;
  }
  QString header() const {
    auto* title = window->findChild<QWidget*>(u"section-day-header"_s);
    return title ? title->accessibleName() : QString();
  }

  WindowStateRig r;
  DaySources sources;
  images::ImageCache cache;
  views::rig::ColourPictures pictures;
  views::TileThumbnails thumbnails{cache, pictures};
  LibraryWindow* window = nullptr;
};

TEST_F(WindowCalendarTest, AClickOnADayWithItemsListsThatDaysItems) {
  openCalendar();
  EXPECT_EQ(shown().selectedDay, kToday);
  EXPECT_TRUE(cell(QDate(2024, 3, 5))->data().hasMarkers);
  EXPECT_FALSE(cell(QDate(2024, 3, 6))->data().hasMarkers);

  click(QDate(2024, 3, 5));
  ASSERT_TRUE(spinUntil([&] { return shown().loaded && !listedKeys().isEmpty(); }));
  EXPECT_EQ(shown().selectedDay, QDate(2024, 3, 5));
  EXPECT_EQ(sources.reads.last(), u"2024-03-05"_s);
  EXPECT_EQ(listedKeys(), (QStringList{sources.items[0].key(), sources.items[1].key()}));
  EXPECT_TRUE(header().endsWith(u" · 2 items"_s)) << header().toStdString();
  EXPECT_TRUE(cell(QDate(2024, 3, 5))->data().selected);

  // The same day again reads nothing more.
  const int reads = sources.reads.size();
  click(QDate(2024, 3, 5));
  vellora::testing::spin();
  EXPECT_EQ(sources.reads.size(), reads);
  EXPECT_EQ(listedKeys().size(), 2);
}

// A day shown outside the month turns the page and picks the day in the same click: the
// calendar is rebuilt while that click's handler still runs.
TEST_F(WindowCalendarTest, AClickOnADayOfTheMonthBeforeShowsThatMonthAndListsTheDay) {
  openCalendar();
  const QDate leapDay(2024, 2, 29);
  QPointer<kit::QfCalendarDay> before = cell(leapDay);
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(before->data().outsideMonth);
  click(leapDay);
  ASSERT_TRUE(spinUntil([&] { return shown().loaded && !listedKeys().isEmpty(); }));
  EXPECT_EQ(shown().selectedDay, leapDay);
  EXPECT_EQ(shown().visibleMonth.month(), 2);
  EXPECT_EQ(listedKeys(), QStringList{sources.items[2].key()});
  ASSERT_TRUE(spinUntil([&] {
    kit::QfCalendarDay* c = cell(leapDay);
    return c && c->data().selected && !c->data().outsideMonth;
  }));
}

TEST_F(WindowCalendarTest, AClickOnADayWithoutItemsListsNothingAndSaysSo) {
  openCalendar();
  click(QDate(2024, 3, 5));
  ASSERT_TRUE(spinUntil([&] { return !listedKeys().isEmpty(); }));

  click(QDate(2024, 3, 6));
  ASSERT_TRUE(spinUntil([&] {
    return shown().loaded && window->findChild<QWidget*>(u"section-empty-day"_s) != nullptr;
  }));
  EXPECT_EQ(shown().selectedDay, QDate(2024, 3, 6));
  EXPECT_TRUE(shown().items.empty());
  EXPECT_EQ(window->sectionView()->grid(), nullptr);
  EXPECT_EQ(sources.reads.last(), u"2024-03-06"_s);

  // Days after today take no click.
  const int reads = sources.reads.size();
  kit::QfCalendarDay* future = cell(QDate(2024, 3, 21));
  ASSERT_NE(future, nullptr);
  EXPECT_FALSE(future->data().enabled);
  click(QDate(2024, 3, 21));
  vellora::testing::spin();
  EXPECT_EQ(shown().selectedDay, QDate(2024, 3, 6));
  EXPECT_EQ(sources.reads.size(), reads);
}

}  // namespace
