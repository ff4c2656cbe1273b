#pragma once

// Readers of the members of a cloud answer, parsed by the order-preserving JSON reader (so an
// integer stays an integer, and 1.0 or 1e3 are not integers). Each raises SyncNetworkException
// "bad_response" when the member is missing or of another type: answers are read member by
// member and nothing outside is trusted further than that.

#include "app/kit/base/json_text.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vellora::backup {

// The member's value, or nullptr when the object has none.
const kit::JsonValue* findJsonMember(const kit::JsonObject& object, QStringView name);

[[noreturn]] void throwBadResponse();

QString readStringField(const kit::JsonObject& object, QStringView name);
qint64 readIntField(const kit::JsonObject& object, QStringView name);
// Null is allowed (none); a missing member is not.
std::optional<qint64> readOptionalIntField(const kit::JsonObject& object, QStringView name);
bool readBoolField(const kit::JsonObject& object, QStringView name);
kit::JsonArray readListField(const kit::JsonObject& object, QStringView name);
QStringList readStringListField(const kit::JsonObject& object, QStringView name);
kit::JsonObject readMapField(const kit::JsonObject& object, QStringView name);
// A text that parses as an absolute URL with a host.
QUrl readUrlField(const kit::JsonObject& object, QStringView name);
// An integer of milliseconds since the epoch, in UTC.
QDateTime readEpochMillisField(const kit::JsonObject& object, QStringView name);

// Upload and read URLs go to object storage with our data or our credential: https only, or
// plain http to a loopback host in builds with tests (their store). Anything else is
// "bad_response".
QUrl checkTransferUrl(const kit::JsonValue& value);
QUrl readTransferUrlField(const kit::JsonObject& object, QStringView name);

// A batch id the service hands out: 32 lower-case hex, else "bad_response". An id of another
// shape would be stored and refused before sending on every later attempt.
QString readBatchIdField(const kit::JsonObject& object);

}  // namespace vellora::backup
