/*
 * Converts sync records to and from JSON objects. Most reading goes through wireRequired, which
 * finds a member by name, checks its exact type and throws at the first one that fails;
 * wireRecords applies the same strictness to the lists in pull and snapshot pages. Two members are
 * read leniently instead, the payload of a change and the refused list of a push answer, where an
 * unexpected shape is skipped. Members that no reader asks for are ignored.
 */
#include "app/sync/sync_wire.h"

#include "app/sync/canonical_json.h"

#include <QStringList>

#include <variant>

namespace vellora::sync {

SyncWireFormatException::SyncWireFormatException(const QString& what)
    : std::runtime_error(what.toStdString()) {}

namespace {

// Searches from the front, so the first match wins if a name occurs twice. A null pointer means
// that the member is absent, which callers must tell apart from a pointer to a JSON null. The
// result points at the member itself and is good only while `json` lives.
const kit::JsonValue* wireMember(const kit::JsonObject& json, QStringView key) {
  for (const auto& [name, value] : json.members()) {
    if (name == key) return &value;
  }
  return nullptr;
}

// The held alternative must be exactly T; nothing is converted. For {"deleted": "yes"}, wireBool
// finds a text where it needs a boolean and throws: sync answer: "deleted" is missing or not a
// boolean. An absent member gives the same message.
template <typename T>
const T& wireRequired(const kit::JsonObject& json, QStringView key, const char* kind) {
  const kit::JsonValue* value = wireMember(json, key);
  const T* typed = value ? std::get_if<T>(&value->data()) : nullptr;
  if (!typed) {
    throw SyncWireFormatException(QStringLiteral("sync answer: \"%1\" is missing or not %2")
                                      .arg(key.toString(), QLatin1String(kind)));
  }
  return *typed;
}

QString wireText(const kit::JsonObject& json, QStringView key) {
  return wireRequired<QString>(json, key, "a text");
}
qint64 wireInteger(const kit::JsonObject& json, QStringView key) {
  return wireRequired<qint64>(json, key, "an integer");
}
bool wireBool(const kit::JsonObject& json, QStringView key) {
  return wireRequired<bool>(json, key, "a boolean");
}

// Every element must be an object.
template <typename Record>
std::vector<Record> wireRecords(const kit::JsonObject& json, QStringView key) {
  // The list itself must be present, but it may be empty and then gives an empty vector. An
  // exception from one record's fromJson leaves the loop and drops the records already built, so a
  // page is read whole or not at all.
  const auto& list = wireRequired<kit::JsonArray>(json, key, "a list");
  std::vector<Record> out;
  out.reserve(list.size());
  for (const kit::JsonValue& element : list) {
    const auto* object = std::get_if<kit::JsonObject>(&element.data());
    if (!object) {
      throw SyncWireFormatException(
          QStringLiteral("sync answer: an element of \"%1\" is not an object").arg(key));
    }
    out.push_back(Record::fromJson(*object));
  }
  return out;
}

// Gives the words as a QString, which the multi-argument form of QString::arg needs, since it
// takes only strings.
QString wireBoolText(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

kit::JsonObject SyncChange::toJson() const {
  return kit::JsonObject{{"entity", entity},
                         {"uid", uid},
                         {"hlc", hlc},
                         {"deleted", deleted},
                         {"schema_version", schemaVersion},
                         {"payload", payload ? kit::JsonValue(*payload) : kit::JsonValue()}};
}

SyncChange SyncChange::fromJson(const kit::JsonObject& json) {
  SyncChange change;
  change.entity = wireText(json, u"entity");
  change.uid = wireText(json, u"uid");
  change.hlc = wireText(json, u"hlc");
  change.deleted = wireBool(json, u"deleted");
  change.schemaVersion = wireInteger(json, u"schema_version");
  // An absent, null or non-object payload leaves the field empty without failing the answer.
  // `deleted` is not consulted, so a change can come out with deleted false and no payload; code
  // that uses the record must not infer one from the other.
  if (const kit::JsonValue* payload = wireMember(json, u"payload")) {
    if (const auto* object = std::get_if<kit::JsonObject>(&payload->data())) {
      change.payload = *object;
    }
  }
  return change;
}

QString SyncChange::toString() const {
  return QStringLiteral("SyncChange(%1:%2 hlc=%3 deleted=%4 v%5)")
      .arg(entity, uid, hlc, wireBoolText(deleted))
      .arg(schemaVersion);
}

// Presence is tested before the payload texts, so the canonical form is worked out only after the
// cheaper comparisons have all matched.
bool operator==(const SyncChange& a, const SyncChange& b) {
  const auto payloadText = [](const SyncChange& c) {
    return c.payload ? canonicalJsonText(*c.payload) : QString();
  };
  return a.entity == b.entity && a.uid == b.uid && a.hlc == b.hlc && a.deleted == b.deleted &&
         a.schemaVersion == b.schemaVersion && a.payload.has_value() == b.payload.has_value() &&
         payloadText(a) == payloadText(b);
}

// The record's members and device_id sit side by side in one flat object, so the same `json` is
// handed to SyncChange::fromJson and then read again here.
PulledChange PulledChange::fromJson(const kit::JsonObject& json) {
  PulledChange pulled;
  pulled.change = SyncChange::fromJson(json);
  pulled.deviceId = wireText(json, u"device_id");
  wireInteger(json, u"seq");
  return pulled;
}

QString PulledChange::toString() const {
  return QStringLiteral("PulledChange(%1 device=%2)").arg(change.toString(), deviceId);
}

kit::JsonObject PushRequest::toJson() const {
  kit::JsonArray list;
  list.reserve(changes.size());
  // The order of `changes` is kept, so a change's place in the vector is also its place in the
  // sent list. With no changes the member is still sent, as an empty list.
  for (const SyncChange& change : changes) list.emplace_back(change.toJson());
  return kit::JsonObject{{"batch_id", batchId}, {"cursor", cursor}, {"changes", std::move(list)}};
}

QString PushRequest::toString() const {
  return QStringLiteral("PushRequest(batch=%1 cursor=%2 changes=%3)")
      .arg(batchId)
      .arg(cursor)
      .arg(changes.size());
}

PushResult PushResult::fromJson(const kit::JsonObject& json) {
  PushResult result;
  result.acceptedUntilSeq = wireInteger(json, u"accepted_until_seq");
  result.firstSeq = wireInteger(json, u"first_seq");
  result.maxSchemaVersion = wireInteger(json, u"max_schema_version");
  result.replayed = wireBool(json, u"replayed");
  wireInteger(json, u"server_time");
  // A missing "rejected", or one that is not a list, counts as no refusals. Inside the list,
  // elements without an integer "index" are passed over: [{"index": 2}, {"index": "3"}, 7] yields
  // just 2. The numbers are not compared with the size of the push, so check their range before
  // using them as positions.
  if (const kit::JsonValue* rejected = wireMember(json, u"rejected")) {
    if (const auto* list = std::get_if<kit::JsonArray>(&rejected->data())) {
      for (const kit::JsonValue& element : *list) {
        const auto* object = std::get_if<kit::JsonObject>(&element.data());
        const kit::JsonValue* index = object ? wireMember(*object, u"index") : nullptr;
        const auto* number = index ? std::get_if<qint64>(&index->data()) : nullptr;
        if (number) result.rejected.push_back(*number);
      }
    }
  }
  return result;
}

// Refusals 0 and 4 print as rejected=[0, 4], and none as rejected=[].
QString PushResult::toString() const {
  QStringList indexes;
  for (qint64 index : rejected) indexes << QString::number(index);
  return QStringLiteral(
             "PushResult(accepted_until_seq=%1 first_seq=%2 rejected=[%3] "
             "max_schema_version=%4 replayed=%5)")
      .arg(acceptedUntilSeq)
      .arg(firstSeq)
      .arg(indexes.join(u", "))
      .arg(maxSchemaVersion)
      .arg(wireBoolText(replayed));
}

// The cursor and the has_more flag are taken as sent: an empty list of changes together with
// has_more true is accepted here, so a loop over pages must not count on each page bringing
// changes.
PullPage PullPage::fromJson(const kit::JsonObject& json) {
  PullPage page;
  page.changes = wireRecords<PulledChange>(json, u"changes");
  page.nextCursor = wireInteger(json, u"next_cursor");
  page.hasMore = wireBool(json, u"has_more");
  page.maxSchemaVersion = wireInteger(json, u"max_schema_version");
  return page;
}

QString PullPage::toString() const {
  return QStringLiteral("PullPage(changes=%1 next_cursor=%2 has_more=%3 max_schema_version=%4)")
      .arg(changes.size())
      .arg(nextCursor)
      .arg(wireBoolText(hasMore))
      .arg(maxSchemaVersion);
}

SnapshotPage SnapshotPage::fromJson(const kit::JsonObject& json) {
  SnapshotPage page;
  page.state = wireRecords<SyncChange>(json, u"state");
  // Two types are allowed here, so wireRequired does not fit. The member must be present even when
  // there is nothing to continue from: null gives an empty nextAfter, a text is kept, and a number
  // such as 7 or a missing member throws. Whether it agrees with has_more is not checked.
  const kit::JsonValue* nextAfter = wireMember(json, u"next_after");
  if (!nextAfter)
    throw SyncWireFormatException(QStringLiteral("sync answer: \"next_after\" is missing"));
  if (const auto* text = std::get_if<QString>(&nextAfter->data())) {
    page.nextAfter = *text;
  } else if (!std::holds_alternative<std::monostate>(nextAfter->data())) {
    throw SyncWireFormatException(
        QStringLiteral("sync answer: \"next_after\" is neither a text nor null"));
  }
  page.hasMore = wireBool(json, u"has_more");
  page.cursor = wireInteger(json, u"cursor");
  page.maxSchemaVersion = wireInteger(json, u"max_schema_version");
  return page;
}

QString SnapshotPage::toString() const {
  return QStringLiteral(
             "SnapshotPage(state=%1 next_after=%2 has_more=%3 cursor=%4 "
             "max_schema_version=%5)")
      .arg(state.size())
      .arg(nextAfter.value_or(QStringLiteral("null")))
      .arg(wireBoolText(hasMore))
      .arg(cursor)
      .arg(maxSchemaVersion);
}

}  // namespace vellora::sync
