#pragma once

#include "engine/method_channel.h"

namespace vellora::host {

// "vellora/backup": whole-file and ranged hashing. Stateless; its work pool is created at
// the first valid request.
class BackupChannel {
 public:
  static void handle(const engine::MethodCall& call, const engine::MethodResult& result);
};

}  // namespace vellora::host
