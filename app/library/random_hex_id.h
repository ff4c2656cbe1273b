#pragma once

#include <QString>

class QRandomGenerator;

namespace vellora::library {

// 32 lower-case hexadecimal digits from 16 random bytes: the ids of roots and (after "f:")
// of library items. Draws from the system's secure generator unless a caller (a test)
// passes another one. Any thread.
QString randomHexId(QRandomGenerator* generator = nullptr);

}  // namespace vellora::library
