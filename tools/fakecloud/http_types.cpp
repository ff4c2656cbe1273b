/*
 * Builds the answers the fake service sends and turns a status into its texts. error() picks the
 * category through errorCategory() and hands over to errorWithCategory(), which adds its two
 * members to the details and lets json() serialise them and set the status and content type.
 * empty() carries a status without headers or body. Headers sit in a list, so setHeader() and
 * header() walk it and compare names without case.
 */
#include "tools/fakecloud/http_types.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fakecloud {

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& [key, existing] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) {
      // The name keeps its first spelling: after Content-Type, setting content-type changes the
      // value and leaves the older name in the list.
      existing = value;
      return;
    }
  }
  headers.append({name, value});
}

// An absent header gives an empty array, so isEmpty() alone does not tell it from a header set to
// an empty value.
QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

HttpResponse HttpResponse::json(int status, const QJsonValue& value) {
  HttpResponse response;
  response.status = status;
  if (value.isObject()) {
    response.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  } else if (value.isArray()) {
    response.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  } else {
    // A bare scalar is still valid JSON text; faults use it for malformed answers.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: 5 becomes [5], three bytes, and mid(1, 1) leaves 5.
    response.body = wrapped.mid(1, wrapped.size() - 2);
  }
  response.setHeader("content-type", "application/json; charset=utf-8");
  return response;
}

HttpResponse HttpResponse::empty(int status) {
  HttpResponse response;
  response.status = status;
  return response;
}

HttpResponse HttpResponse::error(int status, const QString& message, const QJsonObject& details) {
  return errorWithCategory(status, errorCategory(status), message, details);
}

HttpResponse HttpResponse::errorWithCategory(int status, const QString& category,
                                             const QString& message, const QJsonObject& details) {
  QJsonObject body = details;
  // Inserted after the details, so a detail named error or message is overwritten here.
  body.insert(QStringLiteral("error"), category);
  body.insert(QStringLiteral("message"), message);
  return json(status, body);
}

QString errorCategory(int status) {
  switch (status) {
    case 400:
      return QStringLiteral("bad_request");
    case 401:
      return QStringLiteral("unauthorized");
    case 403:
      return QStringLiteral("forbidden");
    case 404:
      return QStringLiteral("not_found");
    case 409:
      return QStringLiteral("conflict");
    case 410:
      return QStringLiteral("gone");
    case 413:
      return QStringLiteral("payload_too_large");
    case 429:
      return QStringLiteral("rate_limited");
    case 503:
      return QStringLiteral("unavailable");
    default:
      // Statuses without a case fall into one of two groups: 502 gives internal, 412 gives
      // bad_request, and so does anything else below 500.
      return status >= 500 ? QStringLiteral("internal") : QStringLiteral("bad_request");
  }
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      // A status not listed above, such as 418, gets this word, so the phrase is not empty.
      return "Status";
  }
}

}  // namespace fakecloud
