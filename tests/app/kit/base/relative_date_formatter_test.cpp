// Runs with TZ=Europe/Berlin: summer time starts on 2024-03-31 (a 23-hour day) and ends on
// 2024-10-27 (a 25-hour day).
#include "app/kit/base/relative_date_formatter.h"

#include "app/kit/base/day_label_messages.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/esperanto_dates.h"
#include "app/l10n/messages/app_localization_delegates.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ostream>
#include <stdexcept>

// googletest finds PrintTo by argument-dependent lookup, so the overload must sit in the namespace
// of QString itself. The macros open that namespace when Qt is built inside one and expand to
// nothing otherwise. Without the overload a failed comparison would print the string as a
// container of characters instead of quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vellora::kit {
namespace {

using l10n::TimeFormat;

// Fixed English words, whatever locale the formatter gets. The tables that pass other locales
// therefore use dates that are neither today nor yesterday, so that the expected text comes from
// the locale alone.
class EnglishMessages final : public DayLabelMessages {
 public:
  QString today() const override { return QStringLiteral("Today"); }
  QString yesterday() const override { return QStringLiteral("Yesterday"); }
  QString dayWithTime(const QString& day, const QString& time) const override {
    return day + QStringLiteral(", ") + time;
  }
};

// A QDateTime built without a time spec is in the system's local time, so the offsets the cases
// count on come from the TZ setting named at the top.
QDateTime local(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The reference stands in for the current moment, which keeps the labels independent of the day
// the tests run on.
RelativeDateFormatter formatter(const QDateTime& reference, const char* locale = "en",
                                TimeFormat hourFormat = TimeFormat::full) {
  return RelativeDateFormatter(std::make_shared<EnglishMessages>(), QString::fromLatin1(locale),
                               hourFormat, reference);
}

class RelativeDateFormatterTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of this suite. The "eo" rows need the formats registered by
  // then; tests outside the fixture must not count on them.
  static void SetUpTestSuite() { l10n::registerEsperantoDateFormats(); }
};

// The label depends on the difference in local calendar dates, not on elapsed hours. From
// 2024-03-30 23:50 to 2024-04-01 00:10 only 23 h 20 min pass, because one hour is skipped, yet two
// dates lie between and the label is "Sat, Mar 30". From 2024-10-27 00:00 to 2024-10-28 00:10 it
// is 25 h 10 min, and still "Yesterday".
TEST_F(RelativeDateFormatterTest, DayLabelsCountCalendarDaysAcrossDaylightSavingAndYears) {
  // A UTC time is moved to local time before its date is taken: 23:30 UTC on March 30 is 00:30 on
  // March 31 in Berlin, hence "Today". "Yesterday" wins over the year rule, so December 31 seen
  // from January 1 shows no year while December 30 does. Future days have no word of their own,
  // not even tomorrow.
  const struct {
    const char* name;
    QDateTime reference;
    QDateTime date;
    const char* expected;
  } cases[] = {
      {"earlier on the 23-hour day", local(2024, 3, 31, 12, 0), local(2024, 3, 31, 0, 30), "Today"},
      {"later on the same day", local(2024, 3, 31, 12, 0), local(2024, 3, 31, 23, 59), "Today"},
      {"the previous day, early", local(2024, 3, 31, 12, 0), local(2024, 3, 30, 0, 1), "Yesterday"},
      {"two days back, though under 24 hours ago", local(2024, 4, 1, 0, 10),
       local(2024, 3, 30, 23, 50), "Sat, Mar 30"},
      {"the 25-hour day before", local(2024, 10, 28, 0, 10), local(2024, 10, 27, 0, 0),
       "Yesterday"},
      {"two days back over the 25-hour day", local(2024, 10, 28, 0, 10),
       local(2024, 10, 26, 23, 50), "Sat, Oct 26"},
      {"a UTC time on the reference's local day", local(2024, 3, 31, 12, 0),
       QDateTime(QDate(2024, 3, 30), QTime(23, 30), Qt::UTC), "Today"},
      {"last day of the old year", local(2025, 1, 1, 0, 5), local(2024, 12, 31, 23, 50),
       "Yesterday"},
      {"earlier in the old year", local(2025, 1, 1, 0, 5), local(2024, 12, 30, 10, 0),
       "Mon, Dec 30, 2024"},
      {"a later day of the same year", local(2025, 1, 1, 0, 5), local(2025, 1, 3, 10, 0),
       "Fri, Jan 3"},
      {"tomorrow", local(2025, 1, 1, 0, 5), local(2025, 1, 2, 10, 0), "Thu, Jan 2"},
      {"a later year", local(2025, 1, 1, 0, 5), local(2026, 1, 1, 10, 0), "Thu, Jan 1, 2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own reference, so a new formatter is built for each one.
    EXPECT_EQ(formatter(c.reference).dayLabel(c.date), QString::fromUtf8(c.expected));
  }
}

TEST_F(RelativeDateFormatterTest, ShortDatesFollowTheLocaleAndStartWithACapital) {
  const QDateTime reference = local(2024, 3, 31, 12, 0);
  // Four days before the reference, in the same year: far enough back to get a date instead of a
  // day word.
  const QDateTime thisYear = local(2024, 3, 27, 14, 5);
  // Five minutes past local midnight. In UTC this is still 23:05 on December 29, so a formatter
  // that took the date from UTC would show the wrong day.
  const QDateTime lastYear = local(2023, 12, 30, 0, 5);
  // Order, punctuation and the place of the weekday belong to the locale; only the first letter is
  // raised. Turkish and Japanese labels begin with a digit and so keep their lower-case or
  // caseless rest as it is.
  const struct {
    const char* locale;
    const char* thisYear;
    const char* lastYear;
  } cases[] = {
      {"de", "Mi., 27. März", "Sa., 30. Dez. 2023"},
      {"es", "Mié, 27 mar", "Sáb, 30 dic 2023"},
      {"eo", "Me, 27 mar", "Sa, 30 dec 2023"},
      {"ja", "3月27日(水)", "2023年12月30日(土)"},
      {"pt_BR", "Qua., 27 de mar.", "Sáb., 30 de dez. de 2023"},
      {"ru", "Ср, 27 мар.", "Сб, 30 дек. 2023\u202fг."},  // a narrow no-break space before г.
      {"tr", "27 Mart Çar", "30 Ara 2023 Cmt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // One formatter serves both dates, since the year is decided for each date against the same
    // reference.
    const auto labels = formatter(reference, c.locale);
    EXPECT_EQ(labels.dayLabel(thisYear), QString::fromUtf8(c.thisYear));
    EXPECT_EQ(labels.dayLabel(lastYear), QString::fromUtf8(c.lastYear));
  }
  // Every interface language gives a capitalised label, with the year when it differs.
  for (l10n::AppLanguages language : core::enumValues<l10n::AppLanguages>()) {
    const QString locale = l10n::appLanguagesLocale(language).toString();
    SCOPED_TRACE(locale.toStdString());
    // The helper above takes a char pointer, while the locale name here is already a QString, so
    // the formatter is built directly.
    const auto labels = RelativeDateFormatter(std::make_shared<EnglishMessages>(), locale,
                                              TimeFormat::full, reference);
    const QString label = labels.dayLabel(lastYear);
    // Capitalising again must change nothing. This also holds for labels that start with a digit
    // or with a script that has no case.
    EXPECT_EQ(label, capitalizeFirst(label));
    // The year has to appear in these ASCII digits in every interface language, not only in those
    // of the table.
    EXPECT_TRUE(label.contains(QStringLiteral("2023")));
    EXPECT_FALSE(labels.dayLabel(thisYear).contains(QStringLiteral("2024")));
  }
}

// The hour always has two digits. In the half format 14:05 becomes 02:05 PM and 00:05 becomes
// 12:05 AM, not 00:05 AM. The day-period marker comes from the locale but stands after the time,
// even in Japanese. The UTC row shows 13:05 as 14:05, because Berlin is one hour ahead on March
// 27.
TEST_F(RelativeDateFormatterTest, ClockTimesFollowTheHourFormat) {
  const QDateTime afternoon = local(2024, 3, 27, 14, 5);
  const QDateTime afterMidnight = local(2024, 3, 27, 0, 5);
  const struct {
    const char* locale;
    TimeFormat format;
    QDateTime when;
    const char* expected;
  } cases[] = {
      {"en", TimeFormat::half, afternoon, "02:05 PM"},
      {"en", TimeFormat::half, afterMidnight, "12:05 AM"},
      {"en", TimeFormat::full, afternoon, "14:05"},
      {"en", TimeFormat::full, afterMidnight, "00:05"},
      {"ja", TimeFormat::half, afternoon, "02:05 午後"},
      {"eo", TimeFormat::half, afternoon, "02:05 ptm"},
      {"eo", TimeFormat::full, afternoon, "14:05"},
      {"de", TimeFormat::full, QDateTime(QDate(2024, 3, 27), QTime(13, 5), Qt::UTC), "14:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(formatClockTime(c.when, QString::fromLatin1(c.locale), c.format),
              QString::fromUtf8(c.expected));
  }
}

TEST_F(RelativeDateFormatterTest, DateTimeJoinsDayLabelAndTime) {
  const QDateTime reference = local(2024, 3, 31, 12, 0);
  // The hour format given to the constructor reaches the time part, while the day part follows the
  // same rules as dayLabel.
  EXPECT_EQ(formatter(reference, "en", TimeFormat::half).formatDateTime(local(2024, 3, 30, 14, 5)),
            QStringLiteral("Yesterday, 02:05 PM"));
  EXPECT_EQ(formatter(reference, "en", TimeFormat::full).formatDateTime(local(2024, 3, 28, 9, 0)),
            QStringLiteral("Thu, Mar 28, 09:00"));
  // Missing messages are refused on construction, before any label is asked for.
  EXPECT_THROW(RelativeDateFormatter(nullptr, "en", TimeFormat::full, reference),
               std::invalid_argument);
}

TEST_F(RelativeDateFormatterTest, ViewsTakeWordsAndLocaleFromTheirLocalizationScope) {
  QObject root;
  auto* view = new QObject(&root);
  // The scope is attached to the root after the view was created, and the view is found to be
  // inside it all the same, since the lookup happens when a formatter is requested.
  auto* scope = new l10n::LocalizationScope(&root, l10n::appLocalizationDelegates(),
                                            l10n::appSupportedLocales(),
                                            l10n::LocaleId{QStringLiteral("de"), {}, {}});
  const QDateTime reference = local(2024, 3, 31, 12, 0);
  const auto german = relativeDateFormatterOf(view, TimeFormat::full, reference);
  EXPECT_EQ(german.localeName(), QStringLiteral("de"));
  // The words now come from the scope's own messages, not from the English test class.
  EXPECT_EQ(german.formatDateTime(local(2024, 3, 31, 8, 0)), QStringLiteral("Heute, 08:00"));
  EXPECT_EQ(german.formatDateTime(local(2024, 3, 30, 23, 0)), QStringLiteral("Gestern, 23:00"));
  EXPECT_EQ(german.formatDateTime(local(2024, 3, 27, 14, 5)),
            QString::fromUtf8("Mi., 27. März, 14:05"));

  // After the locale change a new formatter is requested. It must pick up both the language and
  // the region, which are joined as "pt_BR" in the locale name.
  scope->setLocale(l10n::LocaleId{QStringLiteral("pt"), {}, QStringLiteral("BR")});
  const auto brazilian = relativeDateFormatterOf(view, TimeFormat::half, reference);
  EXPECT_EQ(brazilian.localeName(), QStringLiteral("pt_BR"));
  EXPECT_EQ(brazilian.dayLabel(local(2024, 3, 27, 14, 5)), QString::fromUtf8("Qua., 27 de mar."));

  // An object with no scope above it has no words or locale to use, so the request throws instead
  // of falling back to a default.
  QObject outside;
  EXPECT_THROW(relativeDateFormatterOf(&outside, TimeFormat::full, reference), std::logic_error);
}

TEST(CapitalizeFirstTest, UpperCasesOnlyTheFirstCharacter) {
  // The last row needs whole code points. U+10428 takes two UTF-16 units, D801 DC28, and its
  // capital U+10400 is D801 DC00; raising only the first unit would leave the text unchanged.
  // Empty text and a leading digit come back as they were.
  const struct {
    QString text;
    QString expected;
  } cases[] = {
      {"", ""},
      {"mié, 27 mar", "Mié, 27 mar"},
      {"école à 3", "École à 3"},
      {"27 mars", "27 mars"},
      {QString::fromUcs4(U"\U00010428x"), QString::fromUcs4(U"\U00010400x")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capitalizeFirst(c.text), c.expected);
  }
}

}  // namespace
}  // namespace vellora::kit
