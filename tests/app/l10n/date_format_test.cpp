// Runs with TZ=America/New_York, so that a date-time formatted in the wrong zone shows.
#include "app/l10n/date_format.h"
#include "app/l10n/esperanto_dates.h"

#include "tests/app/l10n/qstring_printer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

using vellora::l10n::DateFormatter;
using vellora::l10n::DatePatterns;
using vellora::l10n::DateSymbols;

namespace {

// Local time, noon unless given: tests about dates alone stay well away from midnight, where a
// wrong zone could change the day.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Builds a new formatter on every call, so a registration made in between takes effect in the next
// result.
QString formatted(const char* skeleton, const char* locale, const QDateTime& when) {
  return DateFormatter::forSkeleton(QString::fromUtf8(skeleton), QString::fromUtf8(locale))
      .format(when);
}

class DateFormatTest : public ::testing::Test {
 protected:
  // Registered before each test and not once per suite, because the registry is shared by the
  // process and one test below replaces the Esperanto data.
  void SetUp() override { vellora::l10n::registerEsperantoDateFormats(); }
};

struct DateCase {
  const char* skeleton;
  QDateTime when;
  const char* expected;
};

TEST_F(DateFormatTest, EsperantoUsesItsOwnPatternsAndSymbols) {
  // 3 March 2024 is a Sunday, which gives dimanĉo, di and d-words throughout. Quarters come from
  // the month: May is in the second, K2, and November in the fourth. The hm skeleton asks for a
  // 12-hour clock, but the registered pattern answers with 18:05.
  const DateCase cases[] = {
      {"yMMMMd", at(2024, 3, 3), "la 3-a de marto 2024"},
      {"MMMMEEEEd", at(2024, 3, 3), "dimanĉo, la 3-a de marto"},
      {"yMMMMEEEEd", at(2024, 3, 7), "ĵaŭdo, la 7-a de marto 2024"},
      {"yMd", at(2024, 3, 3), "2024-03-03"},
      {"MMMEd", at(2024, 8, 15), "ĵa, 15 aŭg"},
      {"yMMMEd", at(2023, 12, 31), "di, 31 dec 2023"},
      {"MMMM", at(2024, 8, 1), "aŭgusto"},
      {"yMMMM", at(2024, 1, 9), "januaro 2024"},
      {"E", at(2024, 3, 4), "lu"},
      {"Gy", at(2024, 3, 3), "2024 pK"},
      {"yQQQ", at(2024, 5, 1), "K2 2024"},
      {"yQQQQ", at(2024, 11, 1), "4-a kvaronjaro 2024"},
      {"jm", at(2024, 3, 3, 8, 0), "08:00"},
      {"jm", at(2024, 3, 3, 18, 0), "18:00"},
      {"hm", at(2024, 3, 3, 18, 5), "18:05"},
      {"Ehm", at(2024, 3, 3, 0, 30), "di 00:30"},
      // Outside the map the skeleton is the pattern.
      {"EEEE", at(2024, 3, 3), "dimanĉo"},
      {"GGGG", at(2024, 3, 3), "post Kristo"},
      {"MMMMM EEEEE", at(2024, 3, 7), "M Ĵ"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(formatted(c.skeleton, "eo", c.when), QString::fromUtf8(c.expected)) << c.skeleton;
  }
}

TEST_F(DateFormatTest, EsperantoHourSkeletonsAreAllOnTheTwentyFourHourClock) {
  // Goes through the registered skeletons themselves, so a pattern added later is checked without
  // a change here.
  for (const QString& skeleton : vellora::l10n::esperantoDatePatterns().keys()) {
    // Hours on both sides of noon, with midnight and noon themselves, since each half of the day
    // has its own marker.
    for (int hour : {0, 6, 12, 18, 23}) {
      const QString text = DateFormatter::forSkeleton(skeleton, u"eo").format(at(2024, 6, 1, hour));
      EXPECT_FALSE(text.contains(u"atm") || text.contains(u"ptm")) << skeleton.toStdString();
    }
  }
  // The absence of a marker alone would also pass for 6, so the hour itself is checked once.
  EXPECT_EQ(formatted("j", "eo", at(2024, 6, 1, 18)), "18");
}

TEST_F(DateFormatTest, EsperantoPatternWithMarkerUsesItsOwnMarkers) {
  // An explicit pattern is taken as it stands: hh counts to twelve, so 18:05 becomes 06:05 and
  // needs the marker ptm to stay clear. The 24-hour rule belongs to the skeletons, not to the
  // formatter.
  EXPECT_EQ(DateFormatter::forPattern(u"hh:mm a", u"eo").format(at(2024, 3, 3, 18, 5)),
            "06:05 ptm");
  EXPECT_EQ(DateFormatter::forPattern(u"hh:mm a", u"eo").format(at(2024, 3, 3, 9, 0)), "09:00 atm");
}

TEST_F(DateFormatTest, OtherLanguagesUseTheirOwnLocaleData) {
  struct Case {
    const char* locale;
    const char* skeleton;
    QDateTime when;
    const char* expected;
  };
  // The same skeleton differs by locale in order, punctuation and leading zeros: 8:05 in Japanese,
  // while the Esperanto jm pads to 08:00. The Russian text has a narrow no-break space before its
  // last word, written as an escape because it can't be seen.
  const Case cases[] = {
      {"de", "yMMMMd", at(2024, 3, 3), "3. März 2024"},
      {"de", "MMMEd", at(2024, 3, 3), "So., 3. März"},
      {"de", "yMd", at(2024, 3, 3), "3.3.2024"},
      {"de", "jm", at(2024, 3, 3, 18, 5), "18:05"},
      {"ja", "yMMMMd", at(2024, 3, 3), "2024年3月3日"},
      {"ja", "MMMEd", at(2024, 3, 3), "3月3日(日)"},
      {"ja", "jm", at(2024, 3, 3, 8, 5), "8:05"},
      {"pt_BR", "yMMMMd", at(2024, 3, 3), "3 de março de 2024"},
      {"fr", "MMMMEEEEd", at(2024, 3, 3), "dimanche 3 mars"},
      {"ru", "yMMMMd", at(2024, 3, 3), "3 марта 2024\u202Fг."},
      {"en", "yMMMEd", at(2024, 3, 3), "Sun, Mar 3, 2024"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatted(c.skeleton, c.locale, c.when), QString::fromUtf8(c.expected))
        << c.locale << " " << c.skeleton;
  }
}

TEST_F(DateFormatTest, FormatsInTheDateTimesOwnZone) {
  // Numbers only, so the locale has no influence on the text and any difference comes from the
  // zone.
  const DateFormatter clock = DateFormatter::forPattern(u"yyyy-MM-dd HH:mm", u"de");
  const QDate day(2024, 3, 31);
  // The same wall clock time in local time, UTC, a fixed offset of 5 hours 30 minutes and Berlin:
  // each must print 08:00, because the formatter takes the date-time's own zone and converts
  // nothing. Only toLocalTime further down changes the reading: New York is 4 hours behind UTC on
  // this day, so 08:00 becomes 04:00.
  EXPECT_EQ(clock.format(QDateTime(day, QTime(8, 0))), "2024-03-31 08:00");
  EXPECT_EQ(clock.format(QDateTime(day, QTime(8, 0), Qt::UTC)), "2024-03-31 08:00");
  EXPECT_EQ(clock.format(QDateTime(day, QTime(8, 0), Qt::OffsetFromUTC, 5 * 3600 + 1800)),
            "2024-03-31 08:00");
  EXPECT_EQ(clock.format(QDateTime(day, QTime(8, 0), QTimeZone("Europe/Berlin"))),
            "2024-03-31 08:00");
  // The same instant read in another zone.
  EXPECT_EQ(clock.format(QDateTime(day, QTime(8, 0), Qt::UTC).toLocalTime()), "2024-03-31 04:00");
  // An invalid date-time formats to an empty text and doesn't throw.
  EXPECT_EQ(clock.format(QDateTime()), "");
}

TEST_F(DateFormatTest, RegistrationRefusesWhatItCannotUse) {
  using vellora::l10n::registerDateLocale;
  // A valid set to start from, so that each call below is refused for one reason only.
  DateSymbols symbols = vellora::l10n::esperantoDateSymbols();
  // No patterns at all.
  EXPECT_THROW(registerDateLocale(u"eo"_qs, {}, symbols), std::invalid_argument);
  // Patterns and symbols would do here; the locale is what is refused.
  EXPECT_THROW(registerDateLocale(u"fr"_qs, {{u"d"_qs, u"d"_qs}}, symbols), std::invalid_argument);
  // Leaves eleven month names. The check has to come at registration, since otherwise December
  // would be missing only when a date in that month is formatted, which is why the last check uses
  // one.
  symbols.months.removeLast();
  EXPECT_THROW(registerDateLocale(u"eo"_qs, {{u"d"_qs, u"d"_qs}}, symbols), std::invalid_argument);
  // A refused registration leaves the earlier one in force.
  EXPECT_EQ(formatted("yMMMMd", "eo", at(2024, 12, 3)), "la 3-a de decembro 2024");
}

TEST_F(DateFormatTest, LaterRegistrationReplacesTheEarlierOne) {
  // A local copy, changed in a single entry; the remaining skeletons keep the app's patterns.
  DatePatterns patterns = vellora::l10n::esperantoDatePatterns();
  patterns[u"yMd"_qs] = u"d.M.y"_qs;
  DateSymbols symbols = vellora::l10n::esperantoDateSymbols();
  // Months count from zero here, so index 2 is March.
  symbols.months[2] = u"MARTO"_qs;
  vellora::l10n::registerDateLocale(u"eo"_qs, patterns, symbols);
  // The new pattern has single letters, so day and month lose their leading zeros: 2024-03-03
  // becomes 3.3.2024.
  EXPECT_EQ(formatted("yMd", "eo", at(2024, 3, 3)), "3.3.2024");
  // This pattern wasn't changed, but the month name was, so symbols are replaced along with the
  // patterns.
  EXPECT_EQ(formatted("yMMMMd", "eo", at(2024, 3, 3)), "la 3-a de MARTO 2024");
  // SetUp of the next test registers the app's own data again.
}

}  // namespace
