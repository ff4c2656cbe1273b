#pragma once

// What the account operations of the sync engine answer: a switch of account waiting for the
// user's decision, and how a sign-out ended. Immutable values.

#include "app/core/enum_text.h"
#include "app/core/value.h"

#include <QString>

#include <tuple>

namespace vellora::sync {

// Another user signed in while the owner's changes were unsent: how many.
struct PendingAccountSwitch {
  qint64 unsent = 0;

  // "PendingAccountSwitch(unsent=3)".
  QString toString() const;

  auto fields() const { return std::tie(unsent); }
  VELLORA_VALUE(PendingAccountSwitch)
};

VELLORA_ENUM(SignOutStatus, notSignedIn, signedOut, unsentChanges)

// offline: the last push attempt ended offline; cleared: the local sync data was wiped.
struct SignOutResult {
  SignOutStatus status = SignOutStatus::notSignedIn;
  qint64 unsent = 0;
  bool offline = false;
  bool cleared = false;

  // "SignOutResult(SignOutStatus.signedOut unsent=0 offline=false cleared=true)".
  QString toString() const;

  auto fields() const { return std::tie(status, unsent, offline, cleared); }
  VELLORA_VALUE(SignOutResult)
};

}  // namespace vellora::sync
