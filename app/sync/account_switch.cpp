/*
 * Renders a pending account switch and a sign-out result as one line of text with named fields,
 * writing flags as the words true and false.
 */
#include "app/sync/account_switch.h"

namespace vellora::sync {

namespace {

QString switchBool(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

QString PendingAccountSwitch::toString() const {
  return QStringLiteral("PendingAccountSwitch(unsent=%1)").arg(unsent);
}

QString SignOutResult::toString() const {
  return QStringLiteral("SignOutResult(%1 unsent=%2 offline=%3 cleared=%4)")
      .arg(core::enumText(status))
      .arg(unsent)
      .arg(switchBool(offline), switchBool(cleared));
}

}  // namespace vellora::sync
