#pragma once

// What the sync engine answers to the account screens: a pending switch of accounts and the
// outcome of a sign-out. Immutable values.

#include "app/core/enum_text.h"
#include "app/core/value.h"

#include <QString>

#include <tuple>

namespace vellora::sync {

// Another account's changes wait on this device: how many are not on the server yet.
struct PendingAccountSwitch {
  qint64 unsent = 0;

  // "PendingAccountSwitch(unsent=3)".
  QString toString() const { return QStringLiteral("PendingAccountSwitch(unsent=%1)").arg(unsent); }
  auto fields() const { return std::tie(unsent); }
  VELLORA_VALUE(PendingAccountSwitch)
};

VELLORA_ENUM(SignOutStatus, notSignedIn, signedOut, unsentChanges)

struct SignOutResult {
  SignOutStatus status = SignOutStatus::notSignedIn;
  qint64 unsent = 0;
  bool offline = false;  // the last attempt to send ended offline
  bool cleared = false;  // the local sync data was wiped

  // "SignOutResult(SignOutStatus.signedOut unsent=0 offline=false cleared=true)".
  QString toString() const {
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("SignOutResult(%1 unsent=%2 offline=%3 cleared=%4)")
        .arg(core::enumText(status))
        .arg(unsent)
        .arg(flag(offline), flag(cleared));
  }
  auto fields() const { return std::tie(status, unsent, offline, cleared); }
  VELLORA_VALUE(SignOutResult)
};

}  // namespace vellora::sync
