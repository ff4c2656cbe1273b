/*
 * Turns an error answer into a SyncApiException, gives each failure its text form and splits a 401
 * answer into an expired token or a lost session. The what() of every type goes through its own
 * text(), so a new failure type supplies text() and nothing more. The failures without fields
 * share one exception object each, created on the first call of instance().
 */
#include "app/sync/cloud_exceptions.h"

namespace vellora::sync {
namespace {

const QString* apiBodyText(const kit::JsonValue& value) {
  return std::get_if<QString>(&value.data());
}

// The first header of that name decides. If its value is no whole number, such as an HTTP date,
// the answer carries no wait time and later headers are not looked at.
std::optional<std::chrono::seconds> retryAfterOf(const SyncApiException::Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (name.toLower() != "retry-after") continue;
    bool ok = false;
    const qint64 seconds = value.trimmed().toLongLong(&ok);
    if (ok) return std::chrono::seconds(seconds);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// The bytes live in what_, so the returned pointer holds until the next what() on this object or
// until its end. An exception that left this noexcept function would end the program, so a failure
// while building the text yields a fixed name.
const char* CloudException::what() const noexcept {
  try {
    what_ = text().toUtf8();
  } catch (...) {
    return "CloudException";
  }
  return what_.constData();
}

SyncApiException::SyncApiException(int status, QString error, QString message,
                                   kit::JsonObject details,
                                   std::optional<std::chrono::seconds> retryAfter)
    : status_(status),
      error_(std::move(error)),
      message_(std::move(message)),
      details_(std::move(details)),
      retryAfter_(retryAfter) {}

SyncApiException SyncApiException::fromResponse(int status, const kit::JsonObject& body,
                                                const Headers& headers) {
  QString error = QStringLiteral("internal");
  QString message = QStringLiteral("bad_response");
  kit::JsonObject details;
  // An "error" or "message" that is no text keeps its default and does not go to the details
  // either.
  for (const auto& [name, value] : body.members()) {
    if (name == u"error") {
      if (const QString* text = apiBodyText(value)) error = *text;
    } else if (name == u"message") {
      if (const QString* text = apiBodyText(value)) message = *text;
    } else {
      details.insert(name, value);
    }
  }
  return {status, std::move(error), std::move(message), std::move(details), retryAfterOf(headers)};
}

QString SyncApiException::text() const {
  // The last two texts are filled in together, so a "%3" inside error_ is not taken for a place to
  // fill.
  return QStringLiteral("SyncApiException(%1 %2: %3)").arg(status_).arg(error_, message_);
}

QString SyncNetworkException::text() const {
  return QStringLiteral("SyncNetworkException(") + reason_ + u')';
}

QString SyncSessionLostException::text() const {
  return QStringLiteral("SyncSessionLostException(") + reason_ + u')';
}

const std::exception_ptr& SyncSignedOutException::instance() {
  static const std::exception_ptr shared = std::make_exception_ptr(SyncSignedOutException());
  return shared;
}

QString SyncSignedOutException::text() const {
  return QStringLiteral("SyncSignedOutException");
}

const std::exception_ptr& SyncSchemaException::instance() {
  static const std::exception_ptr shared = std::make_exception_ptr(SyncSchemaException());
  return shared;
}

QString SyncSchemaException::text() const {
  return QStringLiteral("SyncSchemaException");
}

const std::exception_ptr& MediaCanceledException::instance() {
  static const std::exception_ptr shared = std::make_exception_ptr(MediaCanceledException());
  return shared;
}

QString MediaCanceledException::text() const {
  return QStringLiteral("MediaCanceledException");
}

bool isTokenExpired(const std::exception& error) {
  const auto* api = dynamic_cast<const SyncApiException*>(&error);
  return api && api->status() == 401 && api->message() == u"token_expired";
}

bool isSessionLost(const std::exception& error) {
  const auto* api = dynamic_cast<const SyncApiException*>(&error);
  // The counterpart of isTokenExpired: a 401 makes exactly one of the two true, any other status
  // or exception type neither.
  return api && api->status() == 401 && api->message() != u"token_expired";
}

}  // namespace vellora::sync
