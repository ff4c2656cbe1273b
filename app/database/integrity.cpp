/*
 * Collects what is wrong with a write and turns it into the text of the exception that refuses it.
 * The checks append to the caller's list and do not throw for a bad value, so one validation can
 * report several fields at once.
 */
#include "app/database/integrity.h"

namespace vellora::database {

using namespace Qt::StringLiterals;
namespace {

QString integrityMessage(const QString& subject, const std::vector<IntegrityReport>& reports) {
  QString text = u"Sorry, "_s + subject + u" cannot be used for that because: \n"_s;
  for (const IntegrityReport& r : reports)
    text += u"\u2022 "_s + r.field + u": "_s + r.message + u'\n';
  return text;
}

}  // namespace

InvalidDataException::InvalidDataException(const QString& subject,
                                           std::vector<IntegrityReport> reports)
    : DatabaseException(integrityMessage(subject, reports)), reports_(std::move(reports)) {}

void reportMissing(std::vector<IntegrityReport>& reports, const QString& field) {
  reports.push_back({field, requiredMessage()});
}

// Takes one off the UTF-16 length for each surrogate pair: "a" followed by one emoji has size 3
// and one pair, so the result is 2.
qsizetype codePointLength(QStringView text) {
  qsizetype pairs = 0;
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
      ++pairs;
      ++i;
    }
  }
  return text.size() - pairs;
}

void checkLength(std::vector<IntegrityReport>& reports, const QString& field, const QString& text,
                 int minLength, int maxLength) {
  const qsizetype length = codePointLength(text);
  // A bound of 0 is skipped, so with minLength 0 an empty text passes.
  if (minLength > 0 && length < minLength) {
    reports.push_back(
        {field, QStringLiteral("Must at least be %1 characters long.").arg(minLength)});
  } else if (maxLength > 0 && length > maxLength) {
    reports.push_back(
        {field, QStringLiteral("Must at most be %1 characters long.").arg(maxLength)});
  }
}

void checkDateTime(std::vector<IntegrityReport>& reports, const QString& field,
                   const QDateTime& v) {
  if (!v.isValid())
    reports.push_back({field, QStringLiteral("This value is not a valid date-time")});
}

}  // namespace vellora::database
