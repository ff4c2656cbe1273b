#include "app/kit/base/relative_date_formatter.h"

#include <stdexcept>
#include <unordered_map>

namespace vellora::kit {

namespace {

// Formatters are costly to make and are kept for the life of the app, keyed by the pattern
// (or skeleton), "|" and the locale name. Nothing is evicted: the keys are a handful of
// patterns times the fifteen interface locales.
using FormatterCache = std::unordered_map<QString, l10n::DateFormatter>;

FormatterCache& timePatternCache() {
  static FormatterCache cache;
  return cache;
}

FormatterCache& dateSkeletonCache() {
  static FormatterCache cache;
  return cache;
}

QString cacheKey(QStringView patternOrSkeleton, QStringView localeName) {
  return patternOrSkeleton.toString() + QLatin1Char('|') + localeName.toString();
}

const l10n::DateFormatter& cachedTimePattern(QStringView pattern, QStringView localeName) {
  auto& cache = timePatternCache();
  const QString key = cacheKey(pattern, localeName);
  auto found = cache.find(key);
  if (found == cache.end()) {
    found = cache.emplace(key, l10n::DateFormatter::forPattern(pattern, localeName)).first;
  }
  return found->second;
}

const l10n::DateFormatter& cachedDateSkeleton(QStringView skeleton, QStringView localeName) {
  auto& cache = dateSkeletonCache();
  const QString key = cacheKey(skeleton, localeName);
  auto found = cache.find(key);
  if (found == cache.end()) {
    found = cache.emplace(key, l10n::DateFormatter::forSkeleton(skeleton, localeName)).first;
  }
  return found->second;
}

}  // namespace

QString formatClockTime(const QDateTime& dateTime, QStringView localeName,
                        l10n::TimeFormat hourFormat) {
  const QStringView pattern = hourFormat == l10n::TimeFormat::half ? u"hh:mm a" : u"HH:mm";
  return cachedTimePattern(pattern, localeName).format(dateTime.toLocalTime());
}

QString capitalizeFirst(const QString& text) {
  if (text.isEmpty()) return text;
  // One code point: a letter outside the basic plane takes two UTF-16 units.
  const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
  return text.first(firstLength).toUpper() + text.sliced(firstLength);
}

RelativeDateFormatter::RelativeDateFormatter(std::shared_ptr<const DayLabelMessages> messages,
                                             QString localeName, l10n::TimeFormat hourFormat,
                                             QDateTime reference)
    : messages_(std::move(messages)),
      localeName_(std::move(localeName)),
      hourFormat_(hourFormat),
      reference_(std::move(reference)) {
  if (!messages_) throw std::invalid_argument("date labels need the messages of the view");
}

QString RelativeDateFormatter::formatDateTime(const QDateTime& dateTime) const {
  return messages_->dayWithTime(dayLabel(dateTime), formatTime(dateTime));
}

QString RelativeDateFormatter::formatTime(const QDateTime& dateTime) const {
  return formatClockTime(dateTime, localeName_, hourFormat_);
}

QString RelativeDateFormatter::dayLabel(const QDateTime& dateTime) const {
  const QDateTime local = dateTime.toLocalTime();
  const QDate day = local.date();
  const QDate referenceDay = reference_.toLocalTime().date();
  // Calendar days, not elapsed time: around a daylight-saving change a day has 23 or 25 hours.
  const qint64 daysBack = day.daysTo(referenceDay);
  if (daysBack == 0) return messages_->today();
  if (daysBack == 1) return messages_->yesterday();
  const QStringView skeleton = day.year() == referenceDay.year() ? u"MMMEd" : u"yMMMEd";
  return capitalizeFirst(cachedFormat(skeleton).format(local));
}

l10n::DateFormatter RelativeDateFormatter::cachedFormat(QStringView skeleton) const {
  return cachedDateSkeleton(skeleton, localeName_);
}

}  // namespace vellora::kit
