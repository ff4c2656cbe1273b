#pragma once

#include <QString>

namespace vellora::cloud {

// This device's id: exactly 32 lower-case hexadecimal digits.
bool isValidDeviceId(const QString& id);

// A new id from 16 random bytes.
QString newDeviceId();

}  // namespace vellora::cloud
