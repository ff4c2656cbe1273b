#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrlQuery>

#include "tools/fakecloud/cloud_state.h"

namespace fakecloud {

// The request log keeps what a test asks about (which route, which answer, what the client
// sent) without the secrets: signatures, credentials, codes and tokens read "***".
QString maskedQuery(const QUrlQuery& query);
QString maskedBody(const QByteArray& body, const QByteArray& contentType);
// Request headers by name; the credentials of Authorization keep their scheme only, session
// tokens read "***".
QJsonObject maskedHeaders(const QMap<QByteArray, QByteArray>& headers);
QJsonObject logEntryJson(const LogEntry& entry);

}  // namespace fakecloud
