#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vellora::host {

// With TZ unset, the C library checks /etc/localtime again (two stat calls) on every
// conversion between local time and seconds since the epoch; reading a thousand library rows
// makes thousands of them. Pointing TZ at the same file, the way the C library and Qt both
// read as "the system's zone", lets the zone be read once. A TZ the user set is kept. Call it
// before any other thread exists.
inline void keepSystemTimeZoneLoaded() {
  if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
}

}  // namespace vellora::host
