/*
 * Checks the month calendar at two levels: the state and its grid through CalendarFixture, then
 * the whole widget with its buttons, swipes, title and sliding pages through ViewFixture. Both
 * fixtures write the callbacks to one string list, so a single comparison covers what fired and in
 * which order. Selection feedback goes through a static hook, so a fixture installs its own
 * counter and clears it when it dies. Reduced motion is global as well: the tests that switch it
 * on switch it off at their end, because the tests that watch a height or a page move need it off.
 */
#include "app/kit/qf/month_calendar.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/calendar_day.h"
#include "app/kit/qf/calendar_month_grid.h"
#include "app/kit/qf/calendar_weekday_header.h"
#include "app/kit/qf/icon_button.h"
#include "app/kit/qf/month_calendar_view.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/screen_reader_hidden.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace vellora::kit;

namespace {

QDateTime at(int y, int m, int d, int h = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, 0));
}

// A month shown in a grid, recording the callbacks in order.
struct CalendarFixture {
  QStringList calls;
  int feedback = 0;
  // Declared before grid, which is built from its address: the state is constructed first and
  // destroyed last.
  QfMonthCalendarState state;
  QfCalendarMonthGrid grid;

  explicit CalendarFixture(QfMonthCalendarSettings settings)
      : state(withCallbacks(std::move(settings))), grid(&state, false) {
    // The hook is static, so a second fixture in the same test takes the feedback over from the
    // first.
    QfMonthCalendarState::setSelectionFeedback([this] { ++feedback; });
    grid.resize(7 * 44, grid.targetHeight());
    grid.show();
    // Lets pending show and layout events run, so that the tap areas have their final places
    // before a click is aimed at one.
    QApplication::processEvents();
  }
  // The hook captured this fixture, so it must be emptied before the fixture is gone.
  ~CalendarFixture() { QfMonthCalendarState::setSelectionFeedback({}); }

  // Runs in the initialiser list, before state and grid exist. The lambdas only capture the
  // fixture here and touch calls, which is constructed by then.
  QfMonthCalendarSettings withCallbacks(QfMonthCalendarSettings settings) {
    settings.onDaySelected = [this](const QDateTime& d) {
      calls << QStringLiteral("day ") + d.date().toString(Qt::ISODate);
    };
    settings.onMonthChanged = [this](const QDateTime& d) {
      calls << QStringLiteral("month ") + d.date().toString(Qt::ISODate);
    };
    return settings;
  }

  // Clicks the cell of a day by position: index i in gridDates() is also index i among the tap
  // areas. A day outside the grid is reported as a failure and nothing is clicked.
  void tap(const QDate& day) {
    const QList<QDateTime> dates = state.gridDates();
    for (int i = 0; i < dates.size(); ++i) {
      if (dates[i].date() != day) continue;
      QWidget* area = grid.tapArea(i);
      QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
      return;
    }
    ADD_FAILURE() << "not in the grid: " << day.toString(Qt::ISODate).toStdString();
  }
};

// 1 June 2026 is a Monday, so a grid that starts on Sunday runs from 31 May to 4 July, with days
// of both neighbouring months. The times of day are there to show that comparisons go by date.
QfMonthCalendarSettings june2026() {
  QfMonthCalendarSettings settings;
  settings.displayedMonth = at(2026, 6, 10);
  settings.selectedDate = at(2026, 6, 10, 9);
  settings.today = at(2026, 6, 17, 15);
  settings.lastDate = at(2026, 6, 17, 15);  // today, with a time of day
  return settings;
}

TEST(QfMonthCalendarTest, TapTable) {
  const struct {
    const char* what;
    QDate day;
    QStringList calls;
    // Picking the day already selected still calls back but gives no feedback: 10 June expects one
    // call and a count of 0, a new day a count of 1.
    int feedback;
  } cases[] = {
      {"today, the last pickable day", QDate(2026, 6, 17), {"day 2026-06-17"}, 1},
      {"tomorrow is disabled", QDate(2026, 6, 18), {}, 0},
      {"the selected day", QDate(2026, 6, 10), {"day 2026-06-10"}, 0},
      {"a day of the month before", QDate(2026, 5, 31), {"month 2026-05-01", "day 2026-05-31"}, 1},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each row, so that calls and counter start empty and a month change does
    // not carry over.
    CalendarFixture f(june2026());
    f.tap(c.day);
    EXPECT_EQ(f.calls, c.calls) << c.what;
    EXPECT_EQ(f.feedback, c.feedback) << c.what;
  }
  CalendarFixture f(june2026());
  EXPECT_TRUE(f.state.isDayEnabled(at(2026, 6, 17)));
  EXPECT_FALSE(f.state.isDayEnabled(at(2026, 6, 18)));
  const QfCalendarDayCellData tomorrow = f.state.cellFor(at(2026, 6, 18));
  EXPECT_FALSE(tomorrow.enabled);
  // A disabled cell has an empty onTap, so there is nothing for a click to call.
  EXPECT_FALSE(tomorrow.onTap);
  EXPECT_TRUE(f.state.cellFor(at(2026, 6, 17)).today);
  EXPECT_TRUE(f.state.cellFor(at(2026, 6, 10)).selected);
  EXPECT_TRUE(f.state.cellFor(at(2026, 5, 31)).outsideMonth);

  // A day of the next month: the month changes first, then the day.
  QfMonthCalendarSettings open = june2026();
  // With the limit of 17 June in place, 2 July would be disabled and the tap would do nothing.
  open.lastDate.reset();
  CalendarFixture next(open);
  next.tap(QDate(2026, 7, 2));
  EXPECT_EQ(next.calls, (QStringList{"month 2026-07-01", "day 2026-07-02"}));
}

TEST(QfMonthCalendarTest, GridRowsAndHeaderFollowTheFirstDayOfTheWeek) {
  const struct {
    const char* what;
    QDateTime month;
    QfWeekFirstDay firstDay;
    // Whole weeks that cover the month: the days before the 1st plus the month's length, rounded
    // up to a multiple of 7. August 2026 starts on a Saturday, so from Sunday it has 6 days in
    // front, 6 + 31 = 37, which gives 42. February from Monday has 6 + 28 = 34, which gives 35.
    int dates;
    QDate first;
    QString initials;
  } cases[] = {
      {"March 2026 from Sunday", at(2026, 3, 20), QfWeekFirstDay::sunday, 35, QDate(2026, 3, 1),
       "SMTWTFS"},
      {"August 2026 from Sunday", at(2026, 8, 1), QfWeekFirstDay::sunday, 42, QDate(2026, 7, 26),
       "SMTWTFS"},
      {"June 2026 from Monday", at(2026, 6, 30, 23), QfWeekFirstDay::monday, 35, QDate(2026, 6, 1),
       "MTWTFSS"},
      {"August 2026 from Monday", at(2026, 8, 31), QfWeekFirstDay::monday, 42, QDate(2026, 7, 27),
       "MTWTFSS"},
      // 1 February 2026 is a Sunday and the year is not a leap year.
      {"February 2026 from Sunday", at(2026, 2, 14), QfWeekFirstDay::sunday, 28, QDate(2026, 2, 1),
       "SMTWTFS"},
      {"February 2026 from Monday", at(2026, 2, 14), QfWeekFirstDay::monday, 35, QDate(2026, 1, 26),
       "MTWTFSS"},
  };
  // Without animation the height checks below cannot catch a grid on its way to its final height.
  QfMotion::setPlatformReduceMotion(true);
  for (const auto& c : cases) {
    QfMonthCalendarSettings settings;
    settings.displayedMonth = c.month;
    settings.weekFirstDay = c.firstDay;
    QfMonthCalendarState state(settings);
    const QList<QDateTime> dates = state.gridDates();
    // Stops on a wrong count, since front() needs a list that is not empty.
    ASSERT_EQ(dates.size(), c.dates) << c.what;
    EXPECT_EQ(dates.front().date(), c.first) << c.what;
    QfCalendarMonthGrid grid(&state, true);
    grid.show();
    EXPECT_EQ(grid.rowCount(), c.dates / 7) << c.what;
    // 46 px for each week: 35 dates make 5 rows and 230 px.
    EXPECT_EQ(grid.height(), c.dates / 7 * 46) << c.what;
    // The header is given no first day of the week, only the dates, so its initials follow the
    // order of the grid.
    QfCalendarWeekdayHeader header(dates, QStringLiteral("en"));
    EXPECT_EQ(header.initials().join(QString()), c.initials) << c.what;
    EXPECT_EQ(header.height(), 16);
  }
  QfMotion::setPlatformReduceMotion(false);
}

// Going from 5 to 6 weeks moves the height from 230 to 276 px over time, while the target and the
// cells take their new values at once. Tap area 41 is the last of 42, and its bottom is 275
// because QRect::bottom() is one less than top plus height.
TEST(QfMonthCalendarTest, HeightMovesAnchoredAtTheTop) {
  QfMonthCalendarSettings settings;
  settings.displayedMonth = at(2026, 3, 1);  // 5 weeks
  QfMonthCalendarState state(settings);
  QfCalendarMonthGrid grid(&state, true);
  grid.resize(308, grid.targetHeight());
  grid.show();
  ASSERT_EQ(grid.height(), 5 * 46);
  settings.displayedMonth = at(2026, 8, 1);  // 6 weeks
  state.setSettings(settings);
  // The new settings go to the state first, since rebuild() takes its dates from there.
  grid.rebuild();
  EXPECT_EQ(grid.targetHeight(), 6 * 46);
  EXPECT_LT(grid.height(), 6 * 46);  // still moving
  // The last row is laid out already and only clipped.
  EXPECT_EQ(grid.tapArea(41)->geometry().bottom(), 6 * 46 - 1);
  // Polls for at most two seconds, so an animation that stalls fails the check below instead of
  // hanging the run.
  QElapsedTimer waited;
  waited.start();
  while (grid.height() != 6 * 46 && waited.elapsed() < 2000) QTest::qWait(10);
  EXPECT_EQ(grid.height(), 6 * 46);
}

TEST(QfMonthCalendarTest, DateOnlyKeepsTheDayWithoutAMidnight) {
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "America/Sao_Paulo");
  // Makes the C library read TZ again; changing the variable alone need not change the zone in
  // use.
  tzset();
  // In 2018 the clocks there went from 00:00 to 01:00 on 4 November.
  const QDateTime noon = at(2018, 11, 4, 12);
  // Proves that the zone took effect and that this day starts at 01:00. In another zone the checks
  // below would pass without testing anything.
  ASSERT_EQ(QDate(2018, 11, 4).startOfDay().time(), QTime(1, 0));
  EXPECT_EQ(dateOnly(noon).date(), QDate(2018, 11, 4));
  EXPECT_EQ(firstDayOfMonth(noon).date(), QDate(2018, 11, 1));
  // 23:00 is the last hour before the gap and must not be carried into the next day.
  EXPECT_EQ(dateOnly(at(2018, 11, 3, 23)).date(), QDate(2018, 11, 3));
  // A null array means TZ was not set at all, which is different from set but empty, so it is
  // removed again rather than written back.
  if (oldTz.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", oldTz);
  }
  tzset();
}

// A calendar that takes every choice back in, as its owner does, recording the callbacks.
struct ViewFixture {
  QStringList calls;
  int feedback = 0;
  // The owner's copy of the settings. Callbacks change it and hand it back to the calendar, and
  // tests edit the same copy, so it holds the month and day last chosen.
  QfMonthCalendarSettings settings;
  // Declared last, so it is destroyed first, while the list, the counter and the settings its
  // callbacks use still exist.
  std::unique_ptr<QfMonthCalendar> calendar;

  explicit ViewFixture(QfMonthCalendarSettings initial) : settings(std::move(initial)) {
    QfMonthCalendarState::setSelectionFeedback([this] { ++feedback; });
    settings.onDaySelected = [this](const QDateTime& d) {
      calls << QStringLiteral("day ") + d.date().toString(Qt::ISODate);
      settings.selectedDate = d;
      // Runs inside the calendar's own callback, so the calendar has to cope with new settings in
      // the middle of a tap.
      calendar->setSettings(settings);
    };
    settings.onMonthChanged = [this](const QDateTime& d) {
      calls << QStringLiteral("month ") + d.date().toString(Qt::ISODate);
      settings.displayedMonth = d;
      calendar->setSettings(settings);
    };
    // Only records: neither the month nor the selected day changes on this callback.
    settings.onToday = [this] { calls << QStringLiteral("today"); };
    // Fixed, so that titles, initials and accessible names do not depend on the machine's locale.
    settings.localeName = QStringLiteral("en");
    // The callbacks are in place before the calendar is built, yet they use this pointer, so none
    // of them may fire during construction.
    calendar = std::make_unique<QfMonthCalendar>(settings);
    calendar->resize(320, calendar->sizeHint().height());
    calendar->show();
    QApplication::processEvents();
  }
  ~ViewFixture() { QfMonthCalendarState::setSelectionFeedback({}); }

  // Day cells carry their ISO date as object name. Only the current page is searched, so a page
  // sliding out with the same day is not found by mistake; a day not on the page gives null.
  QfCalendarDay* cell(const QDate& day) const {
    return calendar->page()->findChild<QfCalendarDay*>(day.toString(Qt::ISODate));
  }

  // A primary-button drag across a day cell, `dx` pixels in 5 px steps.
  void drag(const QDate& from, int dx) {
    QWidget* target = cell(from);
    const QPointF start = target->rect().center();
    // Each event goes to the cell that was pressed, even once the pointer has left it, as Qt does
    // while a button is down. The held buttons are those after the event: left for press and move,
    // none for release.
    auto send = [&](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons held) {
      const QPointF local(start.x() + x, start.y());
      QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
      QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
    const int step = dx < 0 ? -5 : 5;
    // Stops short of dx, and the move after the loop lands on it exactly: 36 px goes 5, 10 and so
    // on to 35, then 36. This lets a row test a threshold to the pixel.
    for (int x = step; std::abs(x) < std::abs(dx); x += step) {
      send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseMove, dx, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, dx, Qt::LeftButton, Qt::NoButton);
  }
};

}  // namespace

TEST(QfMonthCalendarViewTest, PagingFollowsTheLastDateAndSwipes) {
  QfMotion::setPlatformReduceMotion(true);
  const struct {
    const char* what;
    // Positive drags to the right, towards earlier months. The 35 px row also shows that a drag
    // too short to page does not pick 9 June.
    int dx;
    QStringList calls;
  } swipes[] = {
      {"35 px to the right stays", 35, {}},
      {"36 px to the right pages back", 36, {"month 2026-05-01"}},
      {"a left swipe cannot pass the last date", -60, {}},
  };
  for (const auto& c : swipes) {
    ViewFixture f(june2026());
    // The last date, 17 June, lies in the month shown, so no later month has a day to pick and the
    // next button has no action.
    EXPECT_FALSE(f.calendar->nextButton()->hasPress()) << c.what;
    EXPECT_TRUE(f.calendar->previousButton()->hasPress()) << c.what;
    f.drag(QDate(2026, 6, 9), c.dx);
    EXPECT_EQ(f.calls, c.calls) << c.what;
    EXPECT_EQ(f.calendar->swipeDistance(), 0) << c.what;  // reset at the end
  }

  // The buttons page while allowed; a month before the last date's month can go forward again.
  ViewFixture f(june2026());
  EXPECT_EQ(f.calendar->title(), QStringLiteral("June 2026"));
  // Triggers the button's action without a mouse. The fixture takes the reported month back in,
  // which is why the title has changed on the next line.
  f.calendar->previousButton()->accessibilityPress();
  EXPECT_EQ(f.calendar->title(), QStringLiteral("May 2026"));
  EXPECT_TRUE(f.calendar->nextButton()->hasPress());
  f.calendar->nextButton()->accessibilityPress();
  EXPECT_EQ(f.calls, (QStringList{"month 2026-05-01", "month 2026-06-01"}));
  EXPECT_EQ(f.feedback, 2);
  // The page name holds year and month without a leading zero.
  EXPECT_EQ(f.calendar->page()->objectName(), QStringLiteral("qf-month-calendar-2026-6"));
  EXPECT_FALSE(f.calendar->outgoingPage());  // reduced motion: no slide
  QfMotion::setPlatformReduceMotion(false);
}

TEST(QfMonthCalendarViewTest, TodayAndDayCells) {
  QfMotion::setPlatformReduceMotion(true);
  const struct {
    const char* what;
    QDateTime month;
    QDateTime selected;
    std::optional<QDateTime> last;
    // The button shows while today may be picked and is not already both selected and in view.
    // With today selected but April shown it is still needed to get back.
    bool shown;
  } cases[] = {
      {"another day selected", at(2026, 6, 1), at(2026, 6, 10), at(2026, 6, 17), true},
      {"today selected and shown", at(2026, 6, 1), at(2026, 6, 17, 8), at(2026, 6, 17), false},
      {"today selected, another month shown", at(2026, 4, 1), at(2026, 6, 17), at(2026, 6, 17),
       true},
      {"today after the last date", at(2026, 6, 1), at(2026, 6, 10), at(2026, 6, 16), false},
  };
  for (const auto& c : cases) {
    QfMonthCalendarSettings settings = june2026();
    settings.displayedMonth = c.month;
    settings.selectedDate = c.selected;
    settings.lastDate = c.last;
    ViewFixture f(settings);
    EXPECT_EQ(f.calendar->todayButton()->isVisibleTo(f.calendar.get()), c.shown) << c.what;
  }
  ViewFixture f(june2026());
  f.calendar->todayButton()->accessibilityPress();
  // The press reports "today" alone; no day or month callback comes with it.
  EXPECT_EQ(f.calls, QStringList{"today"});
  EXPECT_EQ(f.feedback, 1);

  // Dots: a marked day without colours shows one in the default colour, five colours show three.
  const QfColor red = QfColor::fromArgb32(0xFFFF0000);
  const QfColor blue = QfColor::fromArgb32(0xFF0000FF);
  QfMonthCalendarSettings marked = june2026();
  // An empty colour list still marks the day, while a day missing from the map, such as 5 June,
  // has no dots.
  marked.markers.insert(QDate(2026, 6, 3), {});
  marked.markers.insert(QDate(2026, 6, 4), {red, blue, red, blue, red});
  ViewFixture m(marked);
  QfCalendarDay* plain = m.cell(QDate(2026, 6, 3));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->dotsShown());
  EXPECT_EQ(plain->dotColours(), QList<QfColor>{QfPalette::of(plain).calendarDayMarker()});
  EXPECT_EQ(m.cell(QDate(2026, 6, 4))->dotColours(), (QList<QfColor>{red, blue, red}));
  EXPECT_FALSE(m.cell(QDate(2026, 6, 5))->dotsShown());

  // Dimming: disabled days and days outside the month, unless selected.
  EXPECT_TRUE(m.cell(QDate(2026, 6, 18))->dimmed());
  EXPECT_TRUE(m.cell(QDate(2026, 5, 31))->dimmed());
  EXPECT_FALSE(m.cell(QDate(2026, 6, 17))->dimmed());
  QfCalendarDay* selected = m.cell(QDate(2026, 6, 10));
  EXPECT_EQ(selected->numberColour(), QfPalette::of(selected).calendarSelectedDayText());
  // A dimmed number keeps 35% of the normal text's alpha.
  EXPECT_EQ(m.cell(QDate(2026, 6, 18))->numberColour().a,
            QfPalette::of(selected).calendarDayText().a * 0.35);

  // Each day is a button named by its full date, enabled while it may be picked.
  QAccessibleInterface* day = QAccessible::queryAccessibleInterface(m.cell(QDate(2026, 6, 10)));
  ASSERT_TRUE(day);
  EXPECT_EQ(day->role(), QAccessible::Button);
  EXPECT_EQ(day->text(QAccessible::Name), QStringLiteral("Wednesday, June 10"));
  EXPECT_TRUE(day->state().selected);
  QAccessibleInterface* later = QAccessible::queryAccessibleInterface(m.cell(QDate(2026, 6, 18)));
  EXPECT_TRUE(later->state().disabled);
  // The weekday initials are not offered one by one to screen readers; each day's name already
  // holds its weekday.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(m.calendar->weekdays())->childCount(), 0);
  QfMotion::setPlatformReduceMotion(false);
}

TEST(QfMonthCalendarViewTest, NewMonthsSlideInAndANewWeekStartSwaps) {
  QfMonthCalendarSettings settings = june2026();
  // With the last date in June the next button would have no action and no page would slide.
  settings.lastDate.reset();
  ViewFixture f(settings);
  f.calendar->nextButton()->accessibilityPress();
  QfCalendarMonthGrid* incoming = f.calendar->page();
  // A QPointer turns null when the page is deleted, and the wait below uses that to see the end of
  // the slide.
  QPointer<QfCalendarMonthGrid> outgoing = f.calendar->outgoingPage();
  ASSERT_TRUE(outgoing);
  EXPECT_EQ(incoming->objectName(), QStringLiteral("qf-month-calendar-2026-7"));
  EXPECT_GT(incoming->x(), 0);  // forward: from the right
  // The page on its way out takes no clicks and is not read out, so only one month can be used
  // during the slide.
  EXPECT_TRUE(outgoing->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(isHiddenFromScreenReaders(outgoing));
  EXPECT_FALSE(isHiddenFromScreenReaders(incoming));
  EXPECT_LE(f.calendar->swipeArea()->height(), 16 + 2 + QfMonthCalendar::kMaxPageHeight);
  // The second wait below uses the same timer, so its limit of 4000 ms counts from here.
  QElapsedTimer waited;
  waited.start();
  while (outgoing && waited.elapsed() < 2000) QTest::qWait(10);
  EXPECT_FALSE(outgoing);
  EXPECT_EQ(incoming->x(), 0);

  f.calendar->previousButton()->accessibilityPress();
  EXPECT_LT(f.calendar->page()->x(), 0);  // back: from the left
  EXPECT_EQ(f.calendar->page()->objectName(), QStringLiteral("qf-month-calendar-2026-6"));

  // A new first day of the week replaces the page where it stands.
  while (f.calendar->outgoingPage() && waited.elapsed() < 4000) QTest::qWait(10);
  QfCalendarMonthGrid* page = f.calendar->page();
  f.settings.weekFirstDay = QfWeekFirstDay::monday;
  f.calendar->setSettings(f.settings);
  // The same widget is kept and refilled: its first cell goes from 31 May to 1 June.
  EXPECT_EQ(f.calendar->page(), page);
  EXPECT_FALSE(f.calendar->outgoingPage());
  EXPECT_EQ(page->tapArea(0)->data().date.date(), QDate(2026, 6, 1));
  EXPECT_EQ(f.calendar->weekdays()->initials().join(QString()), QStringLiteral("MTWTFSS"));

  // The same month with another day picked keeps its page: nothing slides.
  f.settings.selectedDate = at(2026, 6, 20);
  f.calendar->setSettings(f.settings);
  EXPECT_EQ(f.calendar->page(), page);
  EXPECT_FALSE(f.calendar->outgoingPage());
}

TEST(QfMonthCalendarViewTest, MonthTitleIsCapitalised) {
  const QDateTime june = at(2026, 6, 3);
  EXPECT_EQ(monthTitle(june, QStringLiteral("en")), QStringLiteral("June 2026"));
  // Portuguese writes month names in lower case, so this is the case that needs the capital; the
  // English name has one already.
  EXPECT_EQ(monthTitle(june, QStringLiteral("pt")), QStringLiteral("Junho de 2026"));
}

// The title wraps to a second line in a narrow calendar and stops there with an ellipsis.
TEST(QfMonthCalendarViewTest, TheTitleStopsAtTwoLinesWithAnEllipsis) {
  ViewFixture f(june2026());
  auto* title = f.calendar->findChild<MgStyledLabel*>(QStringLiteral("qf-month-calendar-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->maxLines(), 2);
  EXPECT_EQ(title->shownLines(title->contentsRect().width()), QStringList({"June 2026"}));

  // Long enough to need more than two lines at 70 px, which forces the ellipsis.
  title->setText(QStringLiteral("Setembro de dois mil e vinte e seis, um mês muito comprido"));
  const QStringList lines = title->shownLines(70);
  ASSERT_EQ(lines.size(), 2);
  // 0x2026 is the code point of the ellipsis character, not the year. Only the last line shown may
  // end with it.
  EXPECT_FALSE(lines[0].endsWith(QChar(0x2026)));
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
  const double lineSpacing = QFontMetricsF(title->font()).lineSpacing();
  // Rounded up once, after doubling: a line spacing of 17.3 gives 35, not 2 × 18 = 36.
  EXPECT_EQ(title->heightForWidth(70), int(std::ceil(2 * lineSpacing)));
  EXPECT_EQ(title->heightForWidth(4000), int(std::ceil(lineSpacing)));

  // Laid out in a narrow calendar, the title is no taller than its two lines.
  f.calendar->resize(170, f.calendar->sizeHint().height());
  QApplication::processEvents();
  EXPECT_LE(title->height(), int(std::ceil(2 * lineSpacing)) + 1);
  EXPECT_EQ(title->shownLines(title->contentsRect().width()).size(), 2);
}
