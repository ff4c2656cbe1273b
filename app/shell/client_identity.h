#pragma once

#include "app/kit/base/json_text.h"

#include <QString>

#include <optional>

namespace vellora::shell {

// How this installation describes itself to the cloud when it signs in: the app's key, the
// platform, the device's name and the app's version (the build's one version number).
// An immutable value.
class ClientIdentity {
 public:
  static inline const QString kAppId = QStringLiteral("vellora");
  static inline const QString kPlatform = QStringLiteral("linux");
  // The longest device name sent, in UTF-16 code units.
  static constexpr qsizetype kMaxDeviceNameUnits = 80;

  // `computerName` is what the start-up read, none when it could not be read; `hostName` is
  // the machine's network name, asked of the system when not given.
  explicit ClientIdentity(std::optional<QString> computerName);
  ClientIdentity(std::optional<QString> computerName, const QString& hostName);

  const QString& appId() const { return kAppId; }
  const QString& platform() const { return kPlatform; }
  const std::optional<QString>& computerName() const { return computerName_; }
  const QString& appVersion() const;
  // The computer name tidied, else the host name without ".local" and with "-" and "_" as
  // spaces, else "Linux"; at most 80 code units, never splitting a character.
  const QString& deviceName() const { return deviceName_; }

  // {"id", "app_id", "platform", "name", "app_version"} for a sign-in.
  kit::JsonObject toDeviceJson(const QString& deviceId) const;

  // The device name the rules above give.
  static QString deviceNameOf(const std::optional<QString>& computerName, const QString& hostName);

  bool operator==(const ClientIdentity&) const = default;

 private:
  std::optional<QString> computerName_;
  QString deviceName_;
};

}  // namespace vellora::shell
