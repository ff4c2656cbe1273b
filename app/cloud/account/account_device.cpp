/*
 * Turns the service's device list into values, all or nothing: a missing or wrongly typed required
 * member in one entry throws "bad_response" for the whole answer. Lookup, text and time helpers
 * build on each other, so each reports failure the same way and the parsers need no error paths of
 * their own.
 */
#include "app/cloud/account/account_device.h"

#include "app/sync/cloud_exceptions.h"

namespace vellora::cloud {

namespace {

[[noreturn]] void badDeviceAnswer() {
  throw sync::SyncNetworkException(QStringLiteral("bad_response"));
}

const kit::JsonValue& deviceAnswerMember(const kit::JsonObject& object, QStringView key) {
  for (const auto& [name, value] : object.members()) {
    if (name == key) return value;
  }
  badDeviceAnswer();
}

QString deviceAnswerText(const kit::JsonObject& object, QStringView key) {
  const kit::JsonValue& value = deviceAnswerMember(object, key);
  const auto* text = std::get_if<QString>(&value.data());
  if (!text) badDeviceAnswer();
  return *text;
}

// ISO 8601 with or without fractions of a second, and with its zone: a time without one
// names no instant, so it is refused rather than read in this computer's zone.
QDateTime deviceAnswerTime(const kit::JsonObject& object, QStringView key) {
  const QDateTime time = QDateTime::fromString(deviceAnswerText(object, key), Qt::ISODateWithMs);
  // "2025-03-07T09:15:02+01:00" passes and is returned as 08:15:02 UTC; the same text without
  // "+01:00" parses as local time and is refused.
  if (!time.isValid() || time.timeSpec() == Qt::LocalTime) badDeviceAnswer();
  return time.toUTC();
}

}  // namespace

AccountDevice AccountDevice::fromJson(const kit::JsonObject& entry) {
  AccountDevice device;
  device.id = deviceAnswerText(entry, u"id");
  device.appId = deviceAnswerText(entry, u"app_id");
  device.platform = deviceAnswerText(entry, u"platform");
  device.name = deviceAnswerText(entry, u"name");
  // The app version and creation time are checked but not kept, so an entry lacking either is
  // still refused.
  deviceAnswerText(entry, u"app_version");
  deviceAnswerTime(entry, u"created_at");
  device.lastSeenAt = deviceAnswerTime(entry, u"last_seen_at");
  // Only a JSON boolean counts; the text "true" is refused.
  const auto* current = std::get_if<bool>(&deviceAnswerMember(entry, u"current").data());
  if (!current) badDeviceAnswer();
  device.current = *current;
  return device;
}

QList<AccountDevice> accountDevicesFromJson(const kit::JsonObject& answer) {
  const auto* entries = std::get_if<kit::JsonArray>(&deviceAnswerMember(answer, u"devices").data());
  // An empty array is a valid answer and gives an empty list; a missing "devices" has already
  // thrown in the lookup.
  if (!entries) badDeviceAnswer();
  QList<AccountDevice> devices;
  devices.reserve(static_cast<qsizetype>(entries->size()));
  for (const kit::JsonValue& entry : *entries) {
    const auto* object = std::get_if<kit::JsonObject>(&entry.data());
    if (!object) badDeviceAnswer();
    devices.append(AccountDevice::fromJson(*object));
  }
  return devices;
}

}  // namespace vellora::cloud
