#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include "tools/fakecloud/cloud_state.h"

namespace fakecloud {

// The request log keeps what a test asks about (which route, which answer, what the client
// sent) without the secrets: signatures, credentials, codes and tokens read "***".
QString maskedQuery(const QUrlQuery& query);
QString maskedBody(const QByteArray& body, const QByteArray& contentType);
QJsonObject logEntryJson(const LogEntry& entry);

}  // namespace fakecloud
