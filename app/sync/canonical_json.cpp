/*
 * Rebuilds a JSON value recursively with the keys of each object in sorted order, then encodes
 * that copy, so two values that differ only in key order give the same text.
 */
#include "app/sync/canonical_json.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

namespace vellora::sync {

kit::JsonValue canonicalJson(const kit::JsonValue& value) {
  if (const auto* list = std::get_if<kit::JsonArray>(&value.data())) {
    kit::JsonArray out;
    out.reserve(list->size());
    for (const kit::JsonValue& element : *list) out.push_back(canonicalJson(element));
    return out;
  }
  if (const auto* object = std::get_if<kit::JsonObject>(&value.data())) {
    // Pointers are sorted, so no member is copied just to be put in order.
    std::vector<const kit::JsonObject::Member*> members;
    members.reserve(object->members().size());
    for (const auto& member : object->members()) members.push_back(&member);
    // QString's operator< compares UTF-16 code units.
    std::sort(members.begin(), members.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    kit::JsonObject out;
    // Insertion order carries the sorting: {"b":1,"a":[3,2]} becomes {"a":[3,2],"b":1}, with the
    // list's order untouched.
    for (const auto* member : members) out.insert(member->first, canonicalJson(member->second));
    return out;
  }
  return value;
}

QString canonicalJsonText(const kit::JsonValue& value) {
  return kit::encodeJson(canonicalJson(value));
}

}  // namespace vellora::sync
