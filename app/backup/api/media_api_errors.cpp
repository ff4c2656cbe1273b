/*
 * Turns an error answer of the media service into one typed exception, chosen by its reason code
 * and, only when no code matches, by its HTTP status. Details an exception carries fall back to a
 * default or to an empty optional when the answer lacks them. Exceptions are returned as
 * exception_ptr and not thrown here, so the caller picks the moment to rethrow. The two time
 * helpers belong to the budget error: one supplies a resume time the answer left out, the other
 * spreads retries after it.
 */
#include "app/backup/api/media_api_errors.h"

#include <QTimeZone>

#include <variant>

namespace vellora::backup {
namespace {

// A member with the right name but another type ends the search with nullopt, so callers treat a
// mistyped detail exactly like an absent one.
std::optional<qint64> mediaDetailInt(const kit::JsonObject& details, const QString& name) {
  for (const auto& [key, value] : details.members()) {
    if (key != name) continue;
    if (const qint64* number = std::get_if<qint64>(&value.data())) return *number;
    return std::nullopt;
  }
  return std::nullopt;
}

constexpr qint64 kBudgetSpreadMs = 1'800'000;

}  // namespace

QString MediaApiError::text() const {
  return QStringLiteral("%1(%2 %3)").arg(QLatin1String(typeName_)).arg(status_).arg(code_);
}

const std::exception_ptr& MediaNotAllowedError::instance() {
  // A function-local static is built once, even under concurrent first calls, and every caller
  // then shares this pointer.
  static const std::exception_ptr error = std::make_exception_ptr(MediaNotAllowedError());
  return error;
}

const std::exception_ptr& BatchNotFoundError::instance() {
  static const std::exception_ptr error = std::make_exception_ptr(BatchNotFoundError());
  return error;
}

QDateTime nextUtcMidnight(const QDateTime& now) {
  // The conversion to UTC must come before the date is taken: 23:30 on 1 May at UTC-3 is already 2
  // May in UTC, so the result is 3 May 00:00 UTC. Exactly midnight also moves on a full day.
  const QDate today = now.toUTC().date();
  return QDateTime(today.addDays(1), QTime(0, 0), QTimeZone::utc());
}

std::exception_ptr mapMediaApiError(const sync::SyncApiException& error, const core::Clock& clock) {
  const QString& code = error.message();
  const kit::JsonObject& details = error.details();
  const auto isOneOf = [&code](std::initializer_list<const char*> codes) {
    for (const char* candidate : codes) {
      if (code == QLatin1String(candidate)) return true;
    }
    return false;
  };
  if (code == u"media_not_allowed") return MediaNotAllowedError::instance();
  if (code == u"quota_exceeded") {
    // A zero here can also mean that the service did not report the number.
    return std::make_exception_ptr(
        QuotaExceededError(mediaDetailInt(details, "used_bytes").value_or(0),
                           mediaDetailInt(details, "reserved_bytes").value_or(0),
                           mediaDetailInt(details, "quota_bytes").value_or(0)));
  }
  if (code == u"media_budget_exhausted") {
    const std::optional<qint64> resumeMs = mediaDetailInt(details, "resume_at");
    QDateTime resumeAt = resumeMs ? QDateTime::fromMSecsSinceEpoch(*resumeMs, QTimeZone::utc())
                                  : nextUtcMidnight(clock.now());
    return std::make_exception_ptr(MediaBudgetExhaustedError(std::move(resumeAt)));
  }
  if (code == u"too_many_requests") {
    return std::make_exception_ptr(
        RateLimitedError(error.retryAfter().value_or(std::chrono::seconds(60))));
  }
  if (code == u"object_too_large") {
    return std::make_exception_ptr(ObjectTooLargeError(mediaDetailInt(details, "index")));
  }
  if (code == u"base_changed") return std::make_exception_ptr(BaseChangedError());
  if (code == u"batch_not_found") return BatchNotFoundError::instance();
  // The conflict type sets status 409 itself, whatever the answer had, so only the code tells
  // these three apart.
  if (isOneOf({"batch_closed", "batch_kind", "delta_required"})) {
    return std::make_exception_ptr(BatchConflictError(code));
  }
  if (isOneOf({"delta_missing", "delta_size_mismatch"})) {
    return std::make_exception_ptr(DeltaRejectedError(code));
  }
  if (code == u"base_missing") return std::make_exception_ptr(BaseMissingError());
  if (isOneOf({"media_unavailable", "credential_unavailable"})) {
    return std::make_exception_ptr(MediaUnavailableError(code));
  }
  if (isOneOf({"app_mismatch", "device_required", "media_unsupported", "app_unknown"})) {
    return std::make_exception_ptr(MediaRequestRejectedError(error.status(), code));
  }
  // Codes unknown to this client land here: 500 and above become a server error, and any lower
  // status a client error.
  if (error.status() > 499) return std::make_exception_ptr(MediaServerError(error.status(), code));
  return std::make_exception_ptr(MediaClientError(error.status(), code));
}

QDateTime budgetResumeTime(const MediaBudgetExhaustedError& error, QRandomGenerator& random) {
  // The upper bound of bounded() is exclusive, so the added 1 lets the delay reach the full
  // 1,800,000 ms.
  const qint64 delayMs = static_cast<qint64>(random.bounded(quint64{kBudgetSpreadMs + 1}));
  return error.resumeAt().addMSecs(delayMs);
}

}  // namespace vellora::backup
