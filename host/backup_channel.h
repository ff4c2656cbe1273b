#pragma once

#include "engine/method_channel.h"

class QThreadPool;

namespace vellora::host {

// "vellora/backup": "sha256" of a whole file and "md5" of a byte range, answered as
// lower-case hexadecimal text. Stateless; calls arrive on the UI thread, the hashing runs on
// `queue()` and every reply is posted back to the UI thread.
class BackupChannel {
 public:
  static void handle(const engine::MethodCall& call, const engine::MethodResult& result);

  // The hashing pool "com.harlowick.vellora.backup.hash": made once, at the first call that
  // passes the argument checks, and kept for the life of the process. Null before that.
  static QThreadPool* existingQueue();

 private:
  static QThreadPool* queue();
};

}  // namespace vellora::host
