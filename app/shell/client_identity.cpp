/*
 * Works out the device name once, at construction, and puts it into the sign-in data along with
 * the app's fixed values. The name comes from the computer name, else the host name, else a
 * constant, and is then cut to the length limit.
 */
#include "app/shell/client_identity.h"

#include <QRegularExpression>
#include <QSysInfo>

#ifndef VELLORA_APP_VERSION
#error "the build gives this file the project's version"
#endif

namespace vellora::shell {

namespace {

// At most `limit` UTF-16 code units, cut between characters, without trailing white space.
QString cutDeviceName(const QString& name, qsizetype limit) {
  if (name.size() <= limit) return name;
  qsizetype end = 0;
  while (end < name.size()) {
    const bool pair = name.at(end).isHighSurrogate() && end + 1 < name.size() &&
                      name.at(end + 1).isLowSurrogate();
    const qsizetype units = pair ? 2 : 1;
    // Stops before a surrogate pair that would cross the limit: with a limit of 80 and a pair
    // starting at index 79, the result has 79 units.
    if (end + units > limit) break;
    end += units;
  }
  QString out = name.left(end);
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  return out;
}

}  // namespace

ClientIdentity::ClientIdentity(std::optional<QString> computerName)
    : ClientIdentity(std::move(computerName), QSysInfo::machineHostName()) {}

// The name is worked out from the member, since the parameter has already been moved from. This
// relies on computerName_ being declared before deviceName_.
ClientIdentity::ClientIdentity(std::optional<QString> computerName, const QString& hostName)
    : computerName_(std::move(computerName)), deviceName_(deviceNameOf(computerName_, hostName)) {}

QString ClientIdentity::deviceNameOf(const std::optional<QString>& computerName,
                                     const QString& hostName) {
  QString name = computerName ? computerName->simplified() : QString();
  if (name.isEmpty()) {
    static const QRegularExpression localSuffix(QStringLiteral("\\.local$"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dashes(QStringLiteral("[-_]+"));
    // For example "my-home_pc.local" becomes "my home pc". A computer name keeps its dashes, and
    // one made of white space alone ends up here too.
    name = hostName.trimmed();
    name.remove(localSuffix);
    name.replace(dashes, QStringLiteral(" "));
    name = name.simplified();
  }
  if (name.isEmpty()) name = QStringLiteral("Linux");
  return cutDeviceName(name, kMaxDeviceNameUnits);
}

const QString& ClientIdentity::appVersion() const {
  // The project's version in CMakeLists.txt, given to this file alone by the build.
#define VELLORA_TEXT(x) #x
// The extra level expands the version macro before # turns it into text; VELLORA_TEXT alone would
// give the macro's name.
#define VELLORA_TEXT_OF(x) VELLORA_TEXT(x)
  static const QString version = QStringLiteral(VELLORA_TEXT_OF(VELLORA_APP_VERSION));
  return version;
}

kit::JsonObject ClientIdentity::toDeviceJson(const QString& deviceId) const {
  return {{QStringLiteral("id"), deviceId},
          {QStringLiteral("app_id"), kAppId},
          {QStringLiteral("platform"), kPlatform},
          {QStringLiteral("name"), cutDeviceName(deviceName_, kMaxDeviceNameUnits)},
          {QStringLiteral("app_version"), appVersion()}};
}

}  // namespace vellora::shell
