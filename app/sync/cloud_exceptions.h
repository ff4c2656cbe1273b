#pragma once

// The failures of a cloud request: the service's error answers, transport failures, a lost or
// missing session, an unsupported schema and a request outlived by its account. They are
// recoverable failures that every cloud feature catches at its boundary; programming errors
// (std::logic_error and friends) never derive from CloudException, so no translation layer
// can wrap them by accident. Text forms never hold a URL, a token or a body, so they are safe
// for log lines; core::errorTypeName gives the type name those lines end with.

#include "app/kit/base/json_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace vellora::sync {

class CloudException : public std::exception {
 public:
  // The text form, e.g. "SyncNetworkException(timeout)".
  virtual QString text() const = 0;
  const char* what() const noexcept override;

 private:
  mutable QByteArray what_;
};

// The service answered with a status of 400 or above. `error` is a coarse category; code that
// reacts to a reason reads `message`.
class SyncApiException : public CloudException {
 public:
  using Headers = QList<std::pair<QByteArray, QByteArray>>;

  SyncApiException(int status, QString error, QString message, kit::JsonObject details,
                   std::optional<std::chrono::seconds> retryAfter = std::nullopt);

  // The error of an answer: "error" and "message" when they are texts (else "internal" and
  // "bad_response"), every other member as details in the body's order, and "retry-after"
  // (any case) when it is a whole number of seconds.
  static SyncApiException fromResponse(int status, const kit::JsonObject& body,
                                       const Headers& headers);

  int status() const { return status_; }
  const QString& error() const { return error_; }
  const QString& message() const { return message_; }
  const kit::JsonObject& details() const { return details_; }
  std::optional<std::chrono::seconds> retryAfter() const { return retryAfter_; }

  // "SyncApiException(401 internal: bad_response)".
  QString text() const override;

 private:
  int status_;
  QString error_;
  QString message_;
  kit::JsonObject details_;
  std::optional<std::chrono::seconds> retryAfter_;
};

// The request produced no usable answer. `reason` is "socket", "tls", "timeout", "client",
// "websocket" or "bad_response"; `cause` is kept for diagnostics and never shown.
class SyncNetworkException : public CloudException {
 public:
  explicit SyncNetworkException(QString reason, std::exception_ptr cause = nullptr)
      : reason_(std::move(reason)), cause_(std::move(cause)) {}

  const QString& reason() const { return reason_; }
  const std::exception_ptr& cause() const { return cause_; }
  QString text() const override;

 private:
  QString reason_;
  std::exception_ptr cause_;
};

// The service no longer accepts the session (it was already cleared locally). `reason` is the
// message of the 401 answer that rejected it.
class SyncSessionLostException : public CloudException {
 public:
  explicit SyncSessionLostException(QString reason) : reason_(std::move(reason)) {}

  const QString& reason() const { return reason_; }
  QString text() const override;

 private:
  QString reason_;
};

// The failures without fields exist once each: instance() is the one exception object, raised
// with std::rethrow_exception(X::instance()).

// No session exists.
class SyncSignedOutException : public CloudException {
 public:
  static const std::exception_ptr& instance();
  QString text() const override;

 private:
  SyncSignedOutException() = default;
};

// An answer needs a newer schema than this app supports.
class SyncSchemaException : public CloudException {
 public:
  static const std::exception_ptr& instance();
  QString text() const override;

 private:
  SyncSchemaException() = default;
};

// A media request ended while another account (or none) was signed in.
class MediaCanceledException : public CloudException {
 public:
  static const std::exception_ptr& instance();
  QString text() const override;

 private:
  MediaCanceledException() = default;
};

// A 401 asking for a fresh access token: one refresh, then one retry.
bool isTokenExpired(const std::exception& error);
// A 401 for any other reason: the service rejected the session.
bool isSessionLost(const std::exception& error);

}  // namespace vellora::sync
