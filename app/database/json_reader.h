#pragma once

#include "app/kit/base/json_text.h"

#include <QString>
#include <QStringView>

#include <stdexcept>

namespace vellora::database {

// Text that is not JSON. what() says what was wrong and at which offset.
class JsonFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses JSON text (RFC 8259) keeping every object's members in the order they appear,
// which QJsonDocument does not. Integers that fit in 64 bits stay integers; other numbers
// are doubles. A repeated key keeps its first place and its last value. Throws
// JsonFormatException. Pure; any thread.
kit::JsonValue parseJson(QStringView text);

}  // namespace vellora::database
