/*
 * Makes and checks device ids; the pattern is anchored, so 33 digits, upper-case letters or a
 * trailing newline fail.
 */
#include "app/cloud/session/device_id.h"

#include "app/library/random_hex_id.h"

#include <QRegularExpression>

namespace vellora::cloud {

bool isValidDeviceId(const QString& id) {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
  return pattern.match(id).hasMatch();
}

QString newDeviceId() {
  return library::randomHexId();
}

}  // namespace vellora::cloud
