#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace vellora::l10n {

// Date symbols for a locale the formatting library has no (acceptable) data for. Each list
// serves both the format and the stand-alone forms. Lengths: eras 2, months 12, weekdays 7
// (Sunday first), quarters 4, amPms 2.
struct DateSymbols {
  QString localeName;  // the locale the set belongs to
  QStringList eras;    // abbreviated: "aK", "pK"
  QStringList eraNames;
  QStringList narrowMonths;
  QStringList months;
  QStringList shortMonths;
  QStringList weekdays;
  QStringList shortWeekdays;
  QStringList narrowWeekdays;
  QStringList shortQuarters;
  QStringList quarters;
  QStringList amPms;  // before noon, after noon
};

// Skeleton -> pattern, in the Unicode date field symbols ("yMMMMd" -> "'la' d-'a' 'de' MMMM y").
using DatePatterns = QHash<QString, QString>;

// Makes the date formatter use these patterns and symbols for `localeName`, replacing an
// earlier registration under that name; formatters made before keep what they had. Throws
// std::invalid_argument when the pattern map is empty, the symbols belong to another locale or
// a symbol list has the wrong length. For the life of the process; UI thread.
void registerDateLocale(const QString& localeName, DatePatterns patterns, DateSymbols symbols);

// Formats date-times with one pattern in one interface locale. Made from a skeleton (the
// fields wanted: "yMMMMd", "MMMEd", "jm") or from a fixed pattern ("HH:mm"); the locale is
// the interface locale's text form unchanged ("de", "pt_BR", "eo").
//
// A skeleton resolves through the locale's own data (ICU's pattern generator), except for a
// locale registered with registerDateLocale: there the registered map decides, and a
// skeleton outside the map is used as a pattern itself.
//
// A cheap value: copies share one ICU formatter, so a formatter and its copies belong to one
// thread (the UI thread); a cache may keep them for the life of the app.
class DateFormatter {
 public:
  static DateFormatter forSkeleton(QStringView skeleton, QStringView localeName);
  static DateFormatter forPattern(QStringView pattern, QStringView localeName);

  // The date-time in its own time zone (local time for a local QDateTime). An invalid
  // date-time gives the empty text.
  QString format(const QDateTime& dateTime) const;

  const QString& pattern() const { return pattern_; }
  const QString& localeName() const { return localeName_; }

 private:
  struct Icu;  // the ICU formatter, kept out of this header
  DateFormatter(QString pattern, QString localeName, std::shared_ptr<Icu> icu);

  QString pattern_;
  QString localeName_;
  std::shared_ptr<Icu> icu_;
};

}  // namespace vellora::l10n
