#pragma once

#include "app/l10n/date_format.h"
#include "app/l10n/hour_format.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <memory>

// Day and time labels of the views: "Today", "Yesterday" or a short date, with the time of
// day on the user's 12- or 24-hour clock. Everything here runs on the UI thread: the date
// formatters it caches belong to that thread.

namespace vellora::kit {

// The words the labels take from the message family of the view's language.
class DayLabelMessages {
 public:
  virtual ~DayLabelMessages() = default;
  virtual QString today() const = 0;
  virtual QString yesterday() const = 0;
  // Joins a day label and a time of day ("{day}, {time}" in English).
  virtual QString dayWithTime(const QString& day, const QString& time) const = 0;
};

// A time of day in the chosen hour format: "hh:mm a" for half (12-hour, with the locale's
// before/after-noon marker), "HH:mm" for full, formatted in local time for `localeName` (the
// interface locale's text form, "de", "pt_BR"). The formatter is cached per pattern and locale.
QString formatClockTime(const QDateTime& dateTime, QStringView localeName,
                        l10n::TimeFormat hourFormat);

// The text with its first character upper-cased and the rest unchanged; "" stays "".
QString capitalizeFirst(const QString& text);

// The labels for one view, made while it builds. A view that needs another hour format (the
// setting changed, see l10n::HourFormatSelection) or another reference makes a new one.
// A cheap value.
class RelativeDateFormatter {
 public:
  // `messages` must be present (throws std::invalid_argument otherwise); `reference` is the
  // moment that counts as now for the day labels.
  RelativeDateFormatter(std::shared_ptr<const DayLabelMessages> messages, QString localeName,
                        l10n::TimeFormat hourFormat, QDateTime reference);

  // The day label and the time of day, joined by the messages.
  QString formatDateTime(const QDateTime& dateTime) const;
  // formatClockTime in this formatter's locale and hour format.
  QString formatTime(const QDateTime& dateTime) const;
  // Today, yesterday, or the date with weekday and abbreviated month ("MMMEd"), with the year
  // ("yMMMEd") when it is not the reference's year; later days get the date too. Days are
  // counted on the local calendar, so days of 23 or 25 hours count as one.
  QString dayLabel(const QDateTime& dateTime) const;
  // The formatter of a date skeleton in this formatter's locale, from the process-wide cache.
  l10n::DateFormatter cachedFormat(QStringView skeleton) const;

  const QString& localeName() const { return localeName_; }
  l10n::TimeFormat hourFormat() const { return hourFormat_; }
  const QDateTime& reference() const { return reference_; }

 private:
  std::shared_ptr<const DayLabelMessages> messages_;
  QString localeName_;
  l10n::TimeFormat hourFormat_;
  QDateTime reference_;
};

}  // namespace vellora::kit
