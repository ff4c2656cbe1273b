/*
 * Reads single members of a decoded answer and turns an absent or mistyped one into the same
 * exception. Most typed readers share one template that finds the member and demands the exact
 * variant alternative, without converting. The URL readers add their checks in layers: first an
 * absolute URL with a host, then, for transfers, the scheme. Readers return values that outlive
 * the answer, while findJsonMember returns a pointer into it.
 */
#include "app/backup/api/media_json_fields.h"

#include "app/cloud/api/cloud_api_config.h"
#include "app/sync/cloud_exceptions.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTimeZone>

#include <variant>

namespace vellora::backup {
namespace {

// The returned reference points into the object and is valid only as long as that lives. The text
// "5" does not pass as an integer, and a JSON null fails like any other wrong type.
template <typename T>
const T& mediaFieldAs(const kit::JsonObject& object, QStringView name) {
  const kit::JsonValue* value = findJsonMember(object, name);
  if (value == nullptr) throwBadResponse();
  const T* typed = std::get_if<T>(&value->data());
  if (typed == nullptr) throwBadResponse();
  return *typed;
}

QUrl mediaAbsoluteUrl(const kit::JsonValue& value) {
  const QString* text = std::get_if<QString>(&value.data());
  if (text == nullptr) throwBadResponse();
  // StrictMode refuses malformed text that the default tolerant mode would quietly repair.
  const QUrl url(*text, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) throwBadResponse();
  return url;
}

bool isMediaLoopbackHost(const QString& host) {
  if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

const kit::JsonValue* findJsonMember(const kit::JsonObject& object, QStringView name) {
  for (const auto& [key, value] : object.members()) {
    if (key == name) return &value;
  }
  return nullptr;
}

void throwBadResponse() {
  throw sync::SyncNetworkException(QStringLiteral("bad_response"));
}

QString readStringField(const kit::JsonObject& object, QStringView name) {
  return mediaFieldAs<QString>(object, name);
}

qint64 readIntField(const kit::JsonObject& object, QStringView name) {
  return mediaFieldAs<qint64>(object, name);
}

std::optional<qint64> readOptionalIntField(const kit::JsonObject& object, QStringView name) {
  const kit::JsonValue* value = findJsonMember(object, name);
  if (value == nullptr) throwBadResponse();
  // The monostate alternative is JSON null. It has to be tested before the integer check, which
  // would refuse it.
  if (std::holds_alternative<std::monostate>(value->data())) return std::nullopt;
  const qint64* number = std::get_if<qint64>(&value->data());
  if (number == nullptr) throwBadResponse();
  return *number;
}

bool readBoolField(const kit::JsonObject& object, QStringView name) {
  return mediaFieldAs<bool>(object, name);
}

kit::JsonArray readListField(const kit::JsonObject& object, QStringView name) {
  return mediaFieldAs<kit::JsonArray>(object, name);
}

QStringList readStringListField(const kit::JsonObject& object, QStringView name) {
  QStringList texts;
  for (const kit::JsonValue& element : mediaFieldAs<kit::JsonArray>(object, name)) {
    const QString* text = std::get_if<QString>(&element.data());
    // One element that is not text refuses the whole list, while an empty list is fine and gives
    // an empty result.
    if (text == nullptr) throwBadResponse();
    texts.append(*text);
  }
  return texts;
}

kit::JsonObject readMapField(const kit::JsonObject& object, QStringView name) {
  return mediaFieldAs<kit::JsonObject>(object, name);
}

QUrl readUrlField(const kit::JsonObject& object, QStringView name) {
  const kit::JsonValue* value = findJsonMember(object, name);
  if (value == nullptr) throwBadResponse();
  return mediaAbsoluteUrl(*value);
}

QDateTime readEpochMillisField(const kit::JsonObject& object, QStringView name) {
  return QDateTime::fromMSecsSinceEpoch(readIntField(object, name), QTimeZone::utc());
}

QUrl checkTransferUrl(const kit::JsonValue& value) {
  const QUrl url = mediaAbsoluteUrl(value);
  const QString scheme = url.scheme().toLower();
  if (scheme == u"https") return url;
  if (VELLORA_LOOPBACK_HTTP && scheme == u"http" && isMediaLoopbackHost(url.host())) return url;
  // No return follows because throwBadResponse is noreturn.
  throwBadResponse();
}

QUrl readTransferUrlField(const kit::JsonObject& object, QStringView name) {
  const kit::JsonValue* value = findJsonMember(object, name);
  if (value == nullptr) throwBadResponse();
  return checkTransferUrl(*value);
}

QString readBatchIdField(const kit::JsonObject& object) {
  // Anchoring makes the pattern cover the whole text; otherwise a run of 40 hex digits would pass,
  // as it contains 32. The shape must stay equal to isBatchId, or an id accepted here would later
  // be refused by checkBatchId.
  static const QRegularExpression batchIdShape(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
  QString id = readStringField(object, u"batch_id");
  if (!batchIdShape.match(id).hasMatch()) throwBadResponse();
  return id;
}

}  // namespace vellora::backup
