#pragma once

// The typed errors of the media routes. The media API client turns every error answer of the
// service into exactly one of these by its reason code (the answer's "message"), so the backup
// cycle, the batch run, the catalog uploader and the cloud trash can switch on the type. Each is
// a recoverable CloudException whose text form is "Type(status code)".

#include "app/core/clock.h"
#include "app/sync/cloud_exceptions.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace vellora::backup {

class MediaApiError : public sync::CloudException {
 public:
  int status() const { return status_; }
  const QString& code() const { return code_; }
  // "QuotaExceededError(413 quota_exceeded)".
  QString text() const override;

 protected:
  MediaApiError(const char* typeName, int status, QString code)
      : typeName_(typeName), status_(status), code_(std::move(code)) {}

 private:
  const char* typeName_;
  int status_;
  QString code_;
};

// The account may not keep media in the cloud. Exists once.
class MediaNotAllowedError : public MediaApiError {
 public:
  static const std::exception_ptr& instance();

 private:
  MediaNotAllowedError() : MediaApiError("MediaNotAllowedError", 403, "media_not_allowed") {}
};

class QuotaExceededError : public MediaApiError {
 public:
  QuotaExceededError(qint64 usedBytes, qint64 reservedBytes, qint64 quotaBytes)
      : MediaApiError("QuotaExceededError", 413, "quota_exceeded"),
        usedBytes_(usedBytes),
        reservedBytes_(reservedBytes),
        quotaBytes_(quotaBytes) {}
  qint64 usedBytes() const { return usedBytes_; }
  qint64 reservedBytes() const { return reservedBytes_; }
  qint64 quotaBytes() const { return quotaBytes_; }

 private:
  qint64 usedBytes_;
  qint64 reservedBytes_;
  qint64 quotaBytes_;
};

class MediaBudgetExhaustedError : public MediaApiError {
 public:
  explicit MediaBudgetExhaustedError(QDateTime resumeAt)
      : MediaApiError("MediaBudgetExhaustedError", 429, "media_budget_exhausted"),
        resumeAt_(std::move(resumeAt)) {}
  // In UTC.
  const QDateTime& resumeAt() const { return resumeAt_; }

 private:
  QDateTime resumeAt_;
};

class RateLimitedError : public MediaApiError {
 public:
  explicit RateLimitedError(std::chrono::seconds retryAfter)
      : MediaApiError("RateLimitedError", 429, "too_many_requests"), retryAfter_(retryAfter) {}
  std::chrono::seconds retryAfter() const { return retryAfter_; }

 private:
  std::chrono::seconds retryAfter_;
};

class ObjectTooLargeError : public MediaApiError {
 public:
  explicit ObjectTooLargeError(std::optional<qint64> index)
      : MediaApiError("ObjectTooLargeError", 413, "object_too_large"), index_(index) {}
  // The position of the offending item in the request, when the service said so.
  std::optional<qint64> index() const { return index_; }

 private:
  std::optional<qint64> index_;
};

class BaseChangedError : public MediaApiError {
 public:
  BaseChangedError() : MediaApiError("BaseChangedError", 409, "base_changed") {}
};

// Exists once.
class BatchNotFoundError : public MediaApiError {
 public:
  static const std::exception_ptr& instance();

 private:
  BatchNotFoundError() : MediaApiError("BatchNotFoundError", 404, "batch_not_found") {}
};

class BatchConflictError : public MediaApiError {
 public:
  explicit BatchConflictError(QString code)
      : MediaApiError("BatchConflictError", 409, std::move(code)) {}
};

class DeltaRejectedError : public MediaApiError {
 public:
  explicit DeltaRejectedError(QString code)
      : MediaApiError("DeltaRejectedError", 400, std::move(code)) {}
};

class BaseMissingError : public MediaApiError {
 public:
  BaseMissingError() : MediaApiError("BaseMissingError", 400, "base_missing") {}
};

class MediaUnavailableError : public MediaApiError {
 public:
  explicit MediaUnavailableError(QString code)
      : MediaApiError("MediaUnavailableError", 503, std::move(code)) {}
};

class MediaRequestRejectedError : public MediaApiError {
 public:
  MediaRequestRejectedError(int status, QString code)
      : MediaApiError("MediaRequestRejectedError", status, std::move(code)) {}
};

class MediaServerError : public MediaApiError {
 public:
  MediaServerError(int status, QString code)
      : MediaApiError("MediaServerError", status, std::move(code)) {}
};

class MediaClientError : public MediaApiError {
 public:
  MediaClientError(int status, QString code)
      : MediaApiError("MediaClientError", status, std::move(code)) {}
};

// The start of the next UTC day after `now`.
QDateTime nextUtcMidnight(const QDateTime& now);

// The typed error for an error answer, by its reason code; `clock` dates a budget without
// "resume_at". A details member that is missing or no integer gives its field's default.
std::exception_ptr mapMediaApiError(const sync::SyncApiException& error, const core::Clock& clock);

// When to try again after the media budget ran out: resumeAt plus a uniform 0 to 30 minutes,
// so the devices of one account do not all come back in the same second.
QDateTime budgetResumeTime(const MediaBudgetExhaustedError& error,
                           QRandomGenerator& random = *QRandomGenerator::global());

}  // namespace vellora::backup
