/*
 * Turns decoded sign-in and refresh answers into typed values, all or nothing. Small helpers fetch
 * one member each and raise the same "bad_response" error when it is absent or of the wrong type.
 * AuthResponse reuses the token parsing on the same object, then reads the account from its "user"
 * member.
 */
#include "app/cloud/session/token_answers.h"

#include "app/sync/cloud_exceptions.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vellora::cloud {

namespace {

[[noreturn]] void badTokenAnswer() {
  throw sync::SyncNetworkException(QStringLiteral("bad_response"));
}

// The returned pointer refers into answer and is valid only while that object lives. Null means
// the key is absent; a JSON null member still yields a pointer, and the type checks of the callers
// reject it.
const kit::JsonValue* tokenAnswerMember(const kit::JsonObject& answer, const QString& key) {
  for (const auto& [name, value] : answer.members()) {
    if (name == key) return &value;
  }
  return nullptr;
}

QString tokenAnswerText(const kit::JsonObject& answer, const QString& key) {
  const kit::JsonValue* value = tokenAnswerMember(answer, key);
  if (!value || !std::holds_alternative<QString>(value->data())) badTokenAnswer();
  return std::get<QString>(value->data());
}

qint64 tokenAnswerInteger(const kit::JsonObject& answer, const QString& key) {
  const kit::JsonValue* value = tokenAnswerMember(answer, key);
  if (!value) badTokenAnswer();
  if (const auto* whole = std::get_if<qint64>(&value->data())) return *whole;
  if (const auto* number = std::get_if<double>(&value->data())) {
    // The decoder may hand a whole number over as a double.
    if (*number == static_cast<double>(static_cast<qint64>(*number))) {
      // The round trip through qint64 accepts only whole values: 3600.0 gives 3600, while 3600.5
      // is cut to 3600, compares unequal and ends as "bad_response".
      return static_cast<qint64>(*number);
    }
  }
  badTokenAnswer();
}

}  // namespace

TokenRefreshResponse TokenRefreshResponse::fromJson(const kit::JsonObject& answer) {
  return {tokenAnswerText(answer, QStringLiteral("access_token")),
          tokenAnswerText(answer, QStringLiteral("refresh_token")),
          tokenAnswerInteger(answer, QStringLiteral("expires_in"))};
}

AuthResponse AuthResponse::fromJson(const kit::JsonObject& answer) {
  TokenRefreshResponse tokens = TokenRefreshResponse::fromJson(answer);
  const kit::JsonValue* user = tokenAnswerMember(answer, QStringLiteral("user"));
  if (!user || !std::holds_alternative<kit::JsonObject>(user->data())) badTokenAnswer();
  // The account's members are read with the same rules as the stored session's.
  const QJsonDocument document =
      QJsonDocument::fromJson(kit::encodeJson(std::get<kit::JsonObject>(user->data())).toUtf8());
  // AccountUser reads Qt's JSON type, hence the encoding and reparsing above. An empty result
  // means the account was rejected, and the whole answer fails with it.
  std::optional<AccountUser> account = AccountUser::fromJson(document.object());
  if (!account) badTokenAnswer();
  return {std::move(tokens), std::move(*account)};
}

}  // namespace vellora::cloud
