#include "app/kit/qf/month_calendar.h"
#include "app/kit/qf/calendar_month_grid.h"
#include "app/kit/qf/calendar_weekday_header.h"
#include "app/kit/qf/motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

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
  QfMonthCalendarState state;
  QfCalendarMonthGrid grid;

  explicit CalendarFixture(QfMonthCalendarSettings settings)
      : state(withCallbacks(std::move(settings))), grid(&state, false) {
    QfMonthCalendarState::setSelectionFeedback([this] { ++feedback; });
    grid.resize(7 * 44, grid.targetHeight());
    grid.show();
    QApplication::processEvents();
  }
  ~CalendarFixture() { QfMonthCalendarState::setSelectionFeedback({}); }

  QfMonthCalendarSettings withCallbacks(QfMonthCalendarSettings settings) {
    settings.onDaySelected = [this](const QDateTime& d) {
      calls << QStringLiteral("day ") + d.date().toString(Qt::ISODate);
    };
    settings.onMonthChanged = [this](const QDateTime& d) {
      calls << QStringLiteral("month ") + d.date().toString(Qt::ISODate);
    };
    return settings;
  }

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
    int feedback;
  } cases[] = {
      {"today, the last pickable day", QDate(2026, 6, 17), {"day 2026-06-17"}, 1},
      {"tomorrow is disabled", QDate(2026, 6, 18), {}, 0},
      {"the selected day", QDate(2026, 6, 10), {"day 2026-06-10"}, 0},
      {"a day of the month before", QDate(2026, 5, 31), {"month 2026-05-01", "day 2026-05-31"}, 1},
  };
  for (const auto& c : cases) {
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
  EXPECT_FALSE(tomorrow.onTap);
  EXPECT_TRUE(f.state.cellFor(at(2026, 6, 17)).today);
  EXPECT_TRUE(f.state.cellFor(at(2026, 6, 10)).selected);
  EXPECT_TRUE(f.state.cellFor(at(2026, 5, 31)).outsideMonth);

  // A day of the next month: the month changes first, then the day.
  QfMonthCalendarSettings open = june2026();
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
  };
  QfMotion::setPlatformReduceMotion(true);
  for (const auto& c : cases) {
    QfMonthCalendarSettings settings;
    settings.displayedMonth = c.month;
    settings.weekFirstDay = c.firstDay;
    QfMonthCalendarState state(settings);
    const QList<QDateTime> dates = state.gridDates();
    ASSERT_EQ(dates.size(), c.dates) << c.what;
    EXPECT_EQ(dates.front().date(), c.first) << c.what;
    QfCalendarMonthGrid grid(&state, true);
    grid.show();
    EXPECT_EQ(grid.rowCount(), c.dates / 7) << c.what;
    EXPECT_EQ(grid.height(), c.dates / 7 * 46) << c.what;
    QfCalendarWeekdayHeader header(dates, QStringLiteral("en"));
    EXPECT_EQ(header.initials().join(QString()), c.initials) << c.what;
    EXPECT_EQ(header.height(), 16);
  }
  QfMotion::setPlatformReduceMotion(false);
}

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
  grid.rebuild();
  EXPECT_EQ(grid.targetHeight(), 6 * 46);
  EXPECT_LT(grid.height(), 6 * 46);  // still moving
  // The last row is laid out already and only clipped.
  EXPECT_EQ(grid.tapArea(41)->geometry().bottom(), 6 * 46 - 1);
  QElapsedTimer waited;
  waited.start();
  while (grid.height() != 6 * 46 && waited.elapsed() < 2000) QTest::qWait(10);
  EXPECT_EQ(grid.height(), 6 * 46);
}

TEST(QfMonthCalendarTest, DateOnlyKeepsTheDayWithoutAMidnight) {
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "America/Sao_Paulo");
  tzset();
  // In 2018 the clocks there went from 00:00 to 01:00 on 4 November.
  const QDateTime noon = at(2018, 11, 4, 12);
  ASSERT_EQ(QDate(2018, 11, 4).startOfDay().time(), QTime(1, 0));
  EXPECT_EQ(dateOnly(noon).date(), QDate(2018, 11, 4));
  EXPECT_EQ(firstDayOfMonth(noon).date(), QDate(2018, 11, 1));
  EXPECT_EQ(dateOnly(at(2018, 11, 3, 23)).date(), QDate(2018, 11, 3));
  if (oldTz.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", oldTz);
  }
  tzset();
}

}  // namespace
