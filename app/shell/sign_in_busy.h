#pragma once

#include "app/core/enum_text.h"

namespace vellora::shell {

// Which sign-in the sign-in screen is waiting for. Its text form is "_Busy.google" and so on;
// the C++ name differs because names that begin with an underscore and a capital letter are
// reserved to the implementation.
enum class SignInBusy { none, google, apple };
constexpr core::EnumSpec velloraEnumSpec(SignInBusy) {
  return {"_Busy", "none, google, apple"};
}

}  // namespace vellora::shell
