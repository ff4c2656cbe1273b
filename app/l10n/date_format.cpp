/*
 * Formats date-times through ICU, with a process-wide registry that can replace ICU's patterns and
 * names for a locale. A skeleton is first resolved to a pattern, from the registered map or ICU's
 * generator, and then takes the same path as a fixed pattern. That path builds the ICU formatter
 * and puts in the registered symbols, if there are any. The time zone is set anew at each format
 * call, so one formatter serves date-times of different zones. Register a locale before making its
 * formatters, since existing ones don't change.
 */
#include "app/l10n/date_format.h"

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <QTimeZone>

#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vellora::l10n {

namespace {

// Copies the characters, so the view may end before the ICU string does. The length is passed
// because a view need not end in a null character.
icu::UnicodeString toIcu(QStringView text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                            static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(QStringView localeName) {
  return icu::Locale(localeName.toLatin1().constData());
}

// ICU's warnings, such as falling back to default locale data, don't count as failures and pass
// through; an actual error throws.
void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("date formatter: ") + what + ": " + u_errorName(status));
  }
}

struct RegisteredLocale {
  DatePatterns patterns;
  std::shared_ptr<const icu::DateFormatSymbols> symbols;
};

// Registered locales and ICU's pattern generators (costly to make, so kept) by locale name.
// Process-wide; the lock keeps a formatter made off the UI thread from racing a registration
// or sharing a generator unguarded, since ICU's generators are not thread-safe.
struct Registry {
  std::mutex mutex;
  std::map<QString, RegisteredLocale> registered;
  std::map<QString, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
};

// Made on first use, which the language guards against concurrent first calls.
Registry& registry() {
  static Registry instance;
  return instance;
}

// The length is checked here because the ICU setters are given fixed counts and would read past
// the end of a shorter list. With oneBased, 7 weekdays become 8 entries, Sunday at index 1.
std::vector<icu::UnicodeString> icuList(const QStringList& list, qsizetype expected,
                                        const char* what, bool oneBased = false) {
  if (list.size() != expected) {
    throw std::invalid_argument(std::string("date symbols: ") + what + " needs " +
                                std::to_string(expected) + " entries");
  }
  std::vector<icu::UnicodeString> out;
  // ICU counts weekdays from 1 (Sunday); entry 0 stays empty.
  if (oneBased) out.emplace_back();
  for (const QString& entry : list) out.push_back(toIcu(entry));
  return out;
}

std::shared_ptr<const icu::DateFormatSymbols> icuSymbols(const DateSymbols& symbols) {
  using Symbols = icu::DateFormatSymbols;
  UErrorCode status = U_ZERO_ERROR;
  // Values the set doesn't give (narrow eras, day periods) come from ICU's own data.
  auto out = std::make_shared<Symbols>(icuLocale(symbols.localeName), status);
  check(status, "symbols");

  const auto eras = icuList(symbols.eras, 2, "eras");
  out->setEras(eras.data(), 2);
  const auto eraNames = icuList(symbols.eraNames, 2, "era names");
  out->setEraNames(eraNames.data(), 2);

  const auto months = icuList(symbols.months, 12, "months");
  const auto shortMonths = icuList(symbols.shortMonths, 12, "short months");
  const auto narrowMonths = icuList(symbols.narrowMonths, 12, "narrow months");
  const auto weekdays = icuList(symbols.weekdays, 7, "weekdays", true);
  const auto shortWeekdays = icuList(symbols.shortWeekdays, 7, "short weekdays", true);
  const auto narrowWeekdays = icuList(symbols.narrowWeekdays, 7, "narrow weekdays", true);
  const auto quarters = icuList(symbols.quarters, 4, "quarters");
  const auto shortQuarters = icuList(symbols.shortQuarters, 4, "short quarters");
  // Patterns choose between the two contexts by letter: MMMM takes the format form, LLLL the
  // stand-alone one. Setting one alone would leave ICU's own names showing in the other.
  for (auto context : {Symbols::FORMAT, Symbols::STANDALONE}) {
    out->setMonths(months.data(), 12, context, Symbols::WIDE);
    out->setMonths(shortMonths.data(), 12, context, Symbols::ABBREVIATED);
    out->setMonths(narrowMonths.data(), 12, context, Symbols::NARROW);
    out->setWeekdays(weekdays.data(), 8, context, Symbols::WIDE);
    out->setWeekdays(shortWeekdays.data(), 8, context, Symbols::ABBREVIATED);
    out->setWeekdays(narrowWeekdays.data(), 8, context, Symbols::NARROW);
    out->setQuarters(quarters.data(), 4, context, Symbols::WIDE);
    out->setQuarters(shortQuarters.data(), 4, context, Symbols::ABBREVIATED);
  }
  const auto amPms = icuList(symbols.amPms, 2, "am/pm");
  out->setAmPmStrings(amPms.data(), 2);
  return out;
}

// ICU's zone for a date-time, so that it formats the same wall-clock fields Qt shows.
std::unique_ptr<icu::TimeZone> zoneOf(const QDateTime& dateTime) {
  switch (dateTime.timeSpec()) {
    case Qt::LocalTime:
      return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    case Qt::UTC:
      // ICU keeps ownership of the GMT zone it returns, so a clone is needed for the unique_ptr to
      // delete.
      return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
    case Qt::OffsetFromUTC: {
      // An offset of -12600 seconds is -210 minutes and gives "GMT-03:30". The sign is written
      // separately because for -30 minutes the hour part is 0 and would lose it.
      const int minutes = dateTime.offsetFromUtc() / 60;
      const QString id = QStringLiteral("GMT%1%2:%3")
                             .arg(QChar(minutes < 0 ? u'-' : u'+'))
                             .arg(std::abs(minutes) / 60, 2, 10, QChar(u'0'))
                             .arg(std::abs(minutes) % 60, 2, 10, QChar(u'0'));
      return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toIcu(id)));
    }
    case Qt::TimeZone:
      return std::unique_ptr<icu::TimeZone>(
          icu::TimeZone::createTimeZone(toIcu(QString::fromLatin1(dateTime.timeZone().id()))));
  }
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

}  // namespace

// The constructor reports failure through status, not by throwing, so the caller has to check it
// before using the format.
struct DateFormatter::Icu {
  Icu(const icu::UnicodeString& pattern, const icu::Locale& locale, UErrorCode& status)
      : format(pattern, locale, status) {}
  icu::SimpleDateFormat format;
};

void registerDateLocale(const QString& localeName, DatePatterns patterns, DateSymbols symbols) {
  if (patterns.isEmpty()) {
    throw std::invalid_argument("date formats of " + localeName.toStdString() + ": no patterns");
  }
  if (symbols.localeName != localeName) {
    throw std::invalid_argument("date formats of " + localeName.toStdString() +
                                ": the symbols belong to " + symbols.localeName.toStdString());
  }
  // The symbols are built before the lock is taken. A list of the wrong length throws here,
  // leaving an earlier registration in place, and the lock is held just for the swap.
  RegisteredLocale entry{std::move(patterns), icuSymbols(symbols)};
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.registered.insert_or_assign(localeName, std::move(entry));
}

DateFormatter DateFormatter::forSkeleton(QStringView skeleton, QStringView localeName) {
  const QString name = localeName.toString();
  QString pattern;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto found = r.registered.find(name); found != r.registered.end()) {
      // The map is searched for the exact skeleton text, so the same fields in another order count
      // as outside it.
      pattern = found->second.patterns.value(skeleton.toString(), skeleton.toString());
    } else {
      auto& generator = r.generators[name];
      UErrorCode status = U_ZERO_ERROR;
      if (!generator) {
        generator.reset(icu::DateTimePatternGenerator::createInstance(icuLocale(name), status));
        // Indexing the map has already added an entry for this name. It has to be empty again
        // before check throws, so that the next call tries to make the generator anew instead of
        // using a failed one.
        if (U_FAILURE(status)) generator.reset();
        check(status, "pattern generator");
      }
      pattern = fromIcu(generator->getBestPattern(toIcu(skeleton), status));
      check(status, "best pattern");
    }
  }
  // Called after the lock's block has closed: forPattern locks the same mutex, which is not
  // recursive, and would deadlock otherwise.
  return forPattern(pattern, localeName);
}

DateFormatter DateFormatter::forPattern(QStringView pattern, QStringView localeName) {
  const QString name = localeName.toString();
  // Holding a share of the symbols keeps them alive once the lock is gone, even if the locale is
  // registered again meanwhile.
  std::shared_ptr<const icu::DateFormatSymbols> symbols;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto found = r.registered.find(name); found != r.registered.end()) {
      symbols = found->second.symbols;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  auto icu = std::make_shared<Icu>(toIcu(pattern), icuLocale(name), status);
  check(status, "pattern");
  // ICU copies the symbols into the formatter, which is why a later registration doesn't reach it.
  if (symbols) icu->format.setDateFormatSymbols(*symbols);
  return DateFormatter(pattern.toString(), name, std::move(icu));
}

DateFormatter::DateFormatter(QString pattern, QString localeName, std::shared_ptr<Icu> icu)
    : pattern_(std::move(pattern)), localeName_(std::move(localeName)), icu_(std::move(icu)) {}

QString DateFormatter::format(const QDateTime& dateTime) const {
  if (!dateTime.isValid()) return {};
  // Changes the shared ICU formatter although the method is const, so copies can't format on
  // different threads at once. The formatter takes ownership of the zone, hence release. The time
  // passed below is an instant: 12:00 at offset +02:00 goes in as 10:00 UTC, and this zone turns
  // it back to 12:00.
  icu_->format.adoptTimeZone(zoneOf(dateTime).release());
  icu::UnicodeString out;
  icu_->format.format(static_cast<UDate>(dateTime.toMSecsSinceEpoch()), out);
  return fromIcu(out);
}

}  // namespace vellora::l10n
