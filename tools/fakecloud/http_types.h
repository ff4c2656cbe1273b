#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace fakecloud {

// One parsed HTTP/1.1 request. Header names are kept in lower case.
struct HttpRequest {
  QByteArray method;
  QString path;        // percent-decoded, without the query
  QByteArray rawPath;  // as sent: a "%2F" inside an id stays inside its segment
  QUrlQuery query;
  QMap<QByteArray, QByteArray> headers;
  QByteArray body;

  QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

struct HttpResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // Replaces a header of the same name (compared without case) or adds it.
  void setHeader(const QByteArray& name, const QByteArray& value);
  QByteArray header(const QByteArray& name) const;

  static HttpResponse json(int status, const QJsonValue& value);
  static HttpResponse empty(int status);
  // The service's error shape: a coarse category in "error", the reason code in "message",
  // any further members beside them.
  static HttpResponse error(int status, const QString& message, const QJsonObject& details = {});
  static HttpResponse errorWithCategory(int status, const QString& category, const QString& message,
                                        const QJsonObject& details = {});
};

// The coarse category the service puts in "error" for a status.
QString errorCategory(int status);
QByteArray reasonPhrase(int status);

}  // namespace fakecloud
