#pragma once

#include "app/kit/base/json_text.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vellora::cloud {

// One device signed in to (or registered with) the account, as GET /v1/me/devices lists it.
// "app_version" and "created_at" are checked but not kept. An immutable value.
struct AccountDevice {
  QString id;
  QString appId;     // the app that registered the device; this one's is "vellora"
  QString platform;  // a platform name, kept as the service wrote it
  QString name;
  QDateTime lastSeenAt;  // UTC
  bool current = false;  // the device that made the request

  // Raises SyncNetworkException "bad_response" when a member is missing or mistyped, or a
  // date-time is not ISO 8601 with its zone.
  static AccountDevice fromJson(const kit::JsonObject& entry);
  bool operator==(const AccountDevice&) const = default;
};

// The answer's "devices", in the service's order. One malformed entry fails the whole list
// (SyncNetworkException "bad_response").
QList<AccountDevice> accountDevicesFromJson(const kit::JsonObject& answer);

}  // namespace vellora::cloud
