#include "host/bookmarks_channel.h"

namespace vellora::host {

void BookmarksChannel::handle(const engine::MethodCall&, const engine::MethodResult& result) {
  result.notImplemented();
}

}  // namespace vellora::host
