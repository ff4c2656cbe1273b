#pragma once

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

  // `computerName` is what the start-up read, none when it could not be read.
  explicit ClientIdentity(std::optional<QString> computerName);

  const QString& appId() const { return kAppId; }
  const QString& platform() const { return kPlatform; }
  const std::optional<QString>& computerName() const { return computerName_; }
  const QString& appVersion() const;

  bool operator==(const ClientIdentity&) const = default;

 private:
  std::optional<QString> computerName_;
};

}  // namespace vellora::shell
