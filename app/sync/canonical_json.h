#pragma once

// The canonical form of a JSON value: every object's keys sorted by UTF-16 code unit at every
// depth, lists in their order. Its compact text is what payloads are compared and stored by,
// so it is always written by the kit's JSON writer (number and escape forms must not drift).

#include "app/kit/base/json_text.h"

#include <QString>

namespace vellora::sync {

kit::JsonValue canonicalJson(const kit::JsonValue& value);
QString canonicalJsonText(const kit::JsonValue& value);

}  // namespace vellora::sync
