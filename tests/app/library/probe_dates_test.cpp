// Runs twice, under TZ=Asia/Tokyo (UTC+9, no daylight saving) and TZ=America/Sao_Paulo (UTC-3
// today, with daylight saving until 2019), so that local wall-clock readings are checked
// against two real zones.
#include "app/library/date_parsing.h"
#include "app/library/media_probe.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <QVariantMap>

using namespace vellora::library;

namespace {

// Expected values are built in explicit UTC so that they don't depend on the run's zone. QDateTime
// compares instants, so a parsed result in another time spec still equals its UTC form.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Any value other than Tokyo, an unset TZ included, counts as São Paulo here;
// RunsInOneOfTheTwoZones is what catches a run under a third zone.
bool inTokyo() {
  return qgetenv("TZ") == "Asia/Tokyo";
}

// The offset of this run's zone in 2023 (no daylight saving in either zone then).
int localOffsetHours() {
  return inTokyo() ? 9 : -3;
}

TEST(ProbeDates, RunsInOneOfTheTwoZones) {
  const QByteArray tz = qgetenv("TZ");
  ASSERT_TRUE(tz == "Asia/Tokyo" || tz == "America/Sao_Paulo") << tz.constData();
  // A QDateTime built without a spec is local time, so this shows that Qt really applies TZ: 32400
  // s in Tokyo, -10800 s in São Paulo. If it failed, the expectations derived from
  // localOffsetHours() would be wrong as well.
  EXPECT_EQ(QDateTime(QDate(2023, 7, 14), QTime(12, 0)).offsetFromUtc(), localOffsetHours() * 3600);
}

TEST(ProbeDates, UtcOffsets) {
  struct Case {
    std::optional<QString> text;
    std::optional<int> minutes;
  };
  // A sign, two hour digits and two minute digits are needed, while the colon and outer spaces are
  // optional. The sign covers the minutes too: -05:30 is -(5 * 60 + 30) = -330. The bound is on
  // the total, so +14:00 (840) passes and +14:01 (841) does not.
  const Case cases[] = {
      {QStringLiteral("+02:00"), 120},
      {QStringLiteral("+0200"), 120},
      {QStringLiteral("-05:30"), -330},
      {QStringLiteral(" +14:00 "), 840},
      {QStringLiteral("+14:01"), std::nullopt},
      {QStringLiteral("+2"), std::nullopt},
      {QStringLiteral("+02"), std::nullopt},
      {QStringLiteral("Z"), std::nullopt},
      {QStringLiteral("+00:90"), 90},  // the minute digits have no limit of their own
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
    EXPECT_EQ(parseUtcOffset(c.text), c.minutes);
  }
}

TEST(ProbeDates, ExifDates) {
  const QString exif = QStringLiteral("2023:07:14 18:22:05");
  const QDateTime wallAsUtc = utc(2023, 7, 14, 18, 22, 5);
  // The same wall clock read in the run's zone: 18:22:05 becomes 09:22:05 UTC in Tokyo and
  // 21:22:05 UTC in São Paulo.
  const QDateTime local = wallAsUtc.addSecs(-localOffsetHours() * 3600);
  struct Case {
    const char* what;
    std::optional<QString> date;
    std::optional<QString> offset;
    std::optional<DatedInstant> expected;
  };
  // The separate offset field beats a zone inside the date text: 18:22:05.123+09:00 with +0200
  // gives 16:22:05, its fraction dropped. A malformed offset acts like an absent one and does not
  // reject the date. Fields have fixed limits that ignore the month's length, so June 31 passes
  // and carries to July 1, while day 32, month 13 and hour 24 are refused.
  const Case cases[] = {
      {"with its offset", exif, QStringLiteral("+02:00"),
       DatedInstant{utc(2023, 7, 14, 16, 22, 5), 120}},
      {"a west offset", exif, QStringLiteral("-07:00"),
       DatedInstant{utc(2023, 7, 15, 1, 22, 5), -420}},
      {"one hour digit: local wall clock", exif, QStringLiteral("+2:00"),
       DatedInstant{local, std::nullopt}},
      {"no offset: local wall clock", exif, std::nullopt, DatedInstant{local, std::nullopt}},
      {"dashes, T and fractions", QStringLiteral(" 2023-07-14T18:22:05.123+09:00 "),
       QStringLiteral("+0200"), DatedInstant{utc(2023, 7, 14, 16, 22, 5), 120}},
      {"day 31 of June carries", QStringLiteral("2023:06:31 10:00:00"), QStringLiteral("+00:00"),
       DatedInstant{utc(2023, 7, 1, 10, 0, 0), 0}},
      {"second 60 carries", QStringLiteral("2016:12:31 23:59:60"), QStringLiteral("+00:00"),
       DatedInstant{utc(2017, 1, 1, 0, 0, 0), 0}},
      {"year before 1900", QStringLiteral("1899:12:31 10:00:00"), QStringLiteral("+00:00"),
       std::nullopt},
      {"month 13", QStringLiteral("2023:13:01 10:00:00"), std::nullopt, std::nullopt},
      {"hour 24", QStringLiteral("2023:07:14 24:00:00"), std::nullopt, std::nullopt},
      {"day 32", QStringLiteral("2023:07:32 10:00:00"), std::nullopt, std::nullopt},
      {"the camera's blank date", QStringLiteral("0000:00:00 00:00:00"), std::nullopt,
       std::nullopt},
      {"no seconds", QStringLiteral("2023:07:14 18:22"), std::nullopt, std::nullopt},
      {"no date", std::nullopt, QStringLiteral("+02:00"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parseDateTimeWithOffset(c.date, c.offset), c.expected);
  }
}

TEST(ProbeDates, QuickTimeDates) {
  struct Case {
    const char* text;
    std::optional<DatedInstant> expected;
  };
  // The offset is subtracted to get the instant, which can change the day: 18:22:05 at -07:00 is
  // 01:22:05 UTC on the 15th. Z gives an instant but leaves the offset empty, unlike the EXIF
  // offset +00:00, which gives 0. Fractions are kept here, so .5 becomes 500 ms.
  const Case cases[] = {
      {"2023-07-14T18:22:05-0700", DatedInstant{utc(2023, 7, 15, 1, 22, 5), -420}},
      {"2023-07-14T18:22:05-07:00", DatedInstant{utc(2023, 7, 15, 1, 22, 5), -420}},
      {" 2023-07-14 18:22:05 +05:30 ", DatedInstant{utc(2023, 7, 14, 12, 52, 5), 330}},
      {"2023-07-14T18:22:05Z", DatedInstant{utc(2023, 7, 14, 18, 22, 5), std::nullopt}},
      // An hours-only zone names its instant but gives no offset in minutes.
      {"2023-07-14T18:22:05+09", DatedInstant{utc(2023, 7, 14, 9, 22, 5), std::nullopt}},
      // No zone: the wall clock is read as UTC, whatever the computer's zone.
      {"2023-07-14T18:22:05", DatedInstant{utc(2023, 7, 14, 18, 22, 5), std::nullopt}},
      {"2023-07-14T18:22:05.5", DatedInstant{utc(2023, 7, 14, 18, 22, 5, 500), std::nullopt}},
      {"20230714T182205", DatedInstant{utc(2023, 7, 14, 18, 22, 5), std::nullopt}},
      {"2023-07-14", DatedInstant{utc(2023, 7, 14, 0, 0, 0), std::nullopt}},
      // A date alone whose digits end like a zone has no zone, and no offset.
      {"2023-0714", DatedInstant{utc(2023, 7, 14, 0, 0, 0), std::nullopt}},
      {"14/07/2023 18:22", std::nullopt},
      {"2023-07-14T25:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseQuickTimeDate(QString::fromUtf8(c.text)), c.expected);
  }
  // Each text in the table becomes a QString, even the empty one, so the absent value is checked
  // apart.
  EXPECT_EQ(parseQuickTimeDate(std::nullopt), std::nullopt);
}

TEST(ProbeDates, IsoTextWithoutZoneIsLocalTime) {
  const auto parsed = tryParseDateTime(QStringLiteral("2023-07-14T18:22:05"));
  ASSERT_TRUE(parsed);
  // The same text given to parseQuickTimeDate is read as UTC. Exchanging the two parsers would
  // shift such dates by 9 hours in Tokyo and 3 in São Paulo.
  EXPECT_EQ(*parsed, utc(2023, 7, 14, 18, 22, 5).addSecs(-localOffsetHours() * 3600));
  EXPECT_EQ(tryParseDateTime(QStringLiteral("2023-07-14T18:22:05.250Z")),
            utc(2023, 7, 14, 18, 22, 5, 250));
  // In São Paulo a local reading would also give 21:22:05, so it is the Tokyo run that proves the
  // written zone is used.
  EXPECT_EQ(tryParseDateTime(QStringLiteral("2023-07-14 18:22:05 -03:00")),
            utc(2023, 7, 14, 21, 22, 5));
  EXPECT_EQ(tryParseDateTime(QStringLiteral("yesterday")), std::nullopt);
  // Text left over after a complete date refuses the whole value; the valid part is not kept.
  EXPECT_EQ(tryParseDateTime(QStringLiteral("2023-07-14T18:22:05Zjunk")), std::nullopt);
}

TEST(ProbeDates, WallClockInADaylightSavingGapStillGivesATime) {
  // 2018-11-04 00:30 did not exist in São Paulo (clocks went from 00:00 to 01:00).
  const auto dated = parseDateTimeWithOffset(QStringLiteral("2018:11:04 00:30:00"), std::nullopt);
  ASSERT_TRUE(dated);
  // Tokyo has no gap on that night, so 00:30 is an ordinary time there, and 9 hours earlier is
  // 15:30 UTC on the 3rd.
  if (inTokyo()) {
    EXPECT_EQ(dated->instant, utc(2018, 11, 3, 15, 30, 0));
  } else {
    // Reading the skipped 00:30 with the offset before the change, -03:00, names the same instant,
    // 03:30 UTC.
    EXPECT_EQ(dated->instant, utc(2018, 11, 4, 3, 30, 0));  // 01:30 -02:00
  }
}

TEST(ProbeDates, ProbeMapsPickTheFirstDateSource) {
  struct Case {
    const char* what;
    QVariantMap map;
    std::optional<QDateTime> takenAt;
    std::optional<int> tz;
  };
  const QString exif = QStringLiteral("2023:07:14 18:22:05");
  // The sources are tried in the order dateTime, quickTimeDate, creationMs, and the first that
  // parses supplies both the instant and the offset. The small creationMs values in the first and
  // fourth rows would give a date in 1970 if they won. A creation time must be a number above zero
  // and within range: the text "17" is not converted, and a real is brought to whole milliseconds,
  // so 1689358925000.4 is still 18:22:05.
  const Case cases[] = {
      {"EXIF date and offset",
       {{"dateTime", exif}, {"offset", "+02:00"}, {"creationMs", qint64(1)}},
       utc(2023, 7, 14, 16, 22, 5),
       120},
      {"EXIF date without offset, read locally",
       {{"dateTime", exif}},
       utc(2023, 7, 14, 18, 22, 5).addSecs(-localOffsetHours() * 3600),
       std::nullopt},
      {"bad EXIF date falls through to QuickTime",
       {{"dateTime", "1899:01:01 00:00:00"}, {"quickTimeDate", "2023-07-14T18:22:05-0700"}},
       utc(2023, 7, 15, 1, 22, 5),
       -420},
      {"QuickTime without zone, then creation time ignored",
       {{"quickTimeDate", "2023-07-14T18:22:05"}, {"creationMs", qint64(5)}},
       utc(2023, 7, 14, 18, 22, 5),
       std::nullopt},
      {"creation time",
       {{"creationMs", qint64(1689358925000)}},
       utc(2023, 7, 14, 18, 22, 5),
       std::nullopt},
      {"creation time as a real",
       {{"creationMs", 1689358925000.4}},
       utc(2023, 7, 14, 18, 22, 5),
       std::nullopt},
      {"creation time 0", {{"creationMs", qint64(0)}}, std::nullopt, std::nullopt},
      {"creation time negative", {{"creationMs", qint64(-5)}}, std::nullopt, std::nullopt},
      {"creation time beyond any date",
       {{"creationMs", qint64(8'640'000'000'000'001)}},
       std::nullopt,
       std::nullopt},
      {"empty texts count as absent",
       {{"dateTime", ""}, {"quickTimeDate", ""}, {"creationMs", "17"}},
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MediaProbe probe = MediaProbe::fromMap(c.map);
    EXPECT_EQ(probe.takenAt, c.takenAt);
    EXPECT_EQ(probe.tzOffsetMin, c.tz);
  }
}

TEST(ProbeDates, ProbeMapValues) {
  // Numbers may arrive as integers or reals. Reals are rounded, not cut: 4032.5 gives 4033.
  const MediaProbe probe = MediaProbe::fromMap({{"width", 4032.5},
                                                {"height", qint64(3024)},
                                                {"orientation", qint64(6)},
                                                {"durationMs", -2.5},
                                                {"contentId", "ABC-1"}});
  EXPECT_EQ(probe.width, 4033);
  EXPECT_EQ(probe.height, 3024);
  EXPECT_EQ(probe.orientation, 6);
  EXPECT_EQ(probe.durationMs, -3);  // halves away from zero
  EXPECT_EQ(probe.contentId, QStringLiteral("ABC-1"));
  // With no date key in the map the time stays empty; no current time or epoch is put in its
  // place.
  EXPECT_EQ(probe.takenAt, std::nullopt);

  // Zero and nine lie just outside the accepted orientations, and "6" is refused for being text
  // although the number 6 was accepted above.
  for (const QVariant& orientation : {QVariant(qint64(0)), QVariant(qint64(9)), QVariant("6")}) {
    EXPECT_EQ(MediaProbe::fromMap({{"orientation", orientation}}).orientation, std::nullopt);
  }
  // QVariant's own conversions would turn "4032" into 4032 and true into 1, so the value's type
  // has to be checked before it is read. The duration has the right type but is far too large for
  // an integer.
  const MediaProbe odd = MediaProbe::fromMap(
      {{"width", "4032"}, {"height", true}, {"durationMs", 1e300}, {"contentId", qint64(5)}});
  // Comparing with a default probe shows that each bad value leaves its field empty without
  // failing the whole map.
  EXPECT_EQ(odd, MediaProbe());
}

TEST(ProbeDates, ProbeTextForm) {
  const MediaProbe probe = MediaProbe::fromMap({{"dateTime", "2023:07:14 18:22:05"},
                                                {"offset", "+02:00"},
                                                {"width", qint64(4032)},
                                                {"height", qint64(3024)},
                                                {"contentId", "secret-id"}});
  // The instant is printed in UTC with milliseconds (18:22:05 less 2 hours), so the text is the
  // same in both runs. The content id is left out of the text although the probe was given one;
  // values that were not given print as null.
  EXPECT_EQ(
      probe.toString(),
      QStringLiteral("MediaProbe(2023-07-14 16:22:05.000Z, tz: 120, 4032x3024, o: null, d: null)"));
}

}  // namespace
