#pragma once

#include <QJsonObject>
#include <QString>

#include "tools/fakecloud/cloud_state.h"

namespace fakecloud {

class CloudServer;

// The account's user object as the sign-in answer carries it.
QJsonObject userJson(const Account& account);
QJsonObject deviceJson(const Device& device, bool current);
QString isoTime(qint64 ms);
QString photoUrl(const CloudServer& server, const Account& account);
// An identity token of the fake provider for the account, valid for an hour of its clock.
QString mintIdToken(CloudServer& server, const Account& account, const QString& nonce);
// A device id as the service accepts it: 32 lower-case hexadecimal characters.
bool isDeviceId(const QString& id);

}  // namespace fakecloud
