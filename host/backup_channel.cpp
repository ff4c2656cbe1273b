#include "host/backup_channel.h"

namespace vellora::host {

void BackupChannel::handle(const engine::MethodCall&, const engine::MethodResult& result) {
  result.notImplemented();
}

}  // namespace vellora::host
