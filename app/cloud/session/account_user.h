#pragma once

#include "app/kit/base/json_text.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace vellora::cloud {

// The account a session belongs to. An immutable value.
struct AccountUser {
  QString id;
  std::optional<QString> displayName;
  std::optional<QString> email;

  // What the screens call the account: the e-mail, else the display name, else the id's first
  // eight characters. An empty text counts as present.
  QString displayLabel() const;

  // {"id", "display_name", "email"}, absent values as null.
  kit::JsonObject toJson() const;
  // None unless "id" is a text and "display_name" and "email" are each a text or null.
  static std::optional<AccountUser> fromJson(const QJsonValue& value);

  bool operator==(const AccountUser&) const = default;
};

}  // namespace vellora::cloud
