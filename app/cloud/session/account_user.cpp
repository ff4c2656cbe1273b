/*
 * Converts an account to and from JSON and picks its label. Reading is strict: one mistyped member
 * rejects the whole account, so no partly filled value gets out.
 */
#include "app/cloud/session/account_user.h"

#include <QJsonObject>

namespace vellora::cloud {

namespace {

// A member that must be a text or null; false when it is neither.
bool readNullableUserText(const QJsonObject& object, const char* key, std::optional<QString>& out) {
  // A missing key gives an undefined value, which is neither null nor a string, so it is refused
  // while an explicit null passes.
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isNull()) {
    out.reset();
    return true;
  }
  if (!value.isString()) return false;
  out = value.toString();
  return true;
}

}  // namespace

QString AccountUser::displayLabel() const {
  if (email) return *email;
  if (displayName) return *displayName;
  return id.left(8);
}

kit::JsonObject AccountUser::toJson() const {
  // Absent values are written as null and not left out, since fromJson refuses an object without
  // these keys.
  return {{QStringLiteral("id"), id},
          {QStringLiteral("display_name"), displayName ? kit::JsonValue(*displayName) : nullptr},
          {QStringLiteral("email"), email ? kit::JsonValue(*email) : nullptr}};
}

std::optional<AccountUser> AccountUser::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  const QJsonValue id = object.value(QStringLiteral("id"));
  if (!id.isString()) return std::nullopt;
  AccountUser user{id.toString(), std::nullopt, std::nullopt};
  if (!readNullableUserText(object, "display_name", user.displayName)) return std::nullopt;
  if (!readNullableUserText(object, "email", user.email)) return std::nullopt;
  return user;
}

}  // namespace vellora::cloud
