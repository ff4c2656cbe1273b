#pragma once

#include "engine/method_channel.h"

namespace vellora::host {

// "vellora/appearance": "set" with exactly "dark" selects the dark appearance, any other
// text the light one; anything else is not implemented and changes nothing. The choice
// governs every window of the process until the next "set".
class AppearanceChannel {
 public:
  enum class Appearance { system, light, dark };

  static void handle(const engine::MethodCall& call, const engine::MethodResult& result);
  static Appearance current();

 private:
  static void apply(Appearance appearance);
};

}  // namespace vellora::host
