#include "host/media_channel.h"

namespace vellora::host {

MediaChannel::MediaChannel() : gate_(kThumbnailGate) {
  pool_.setObjectName(QStringLiteral("com.harlowick.vellora.media"));
}

MediaChannel::~MediaChannel() { pool_.waitForDone(); }

void MediaChannel::handle(const engine::MethodCall&, const engine::MethodResult& result) {
  result.notImplemented();
}

}  // namespace vellora::host
