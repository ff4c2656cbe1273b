#pragma once

#include "host/media/media_services.h"

namespace vellora::host::media {

// "probe", "thumbnails" and "pixels" computed in the calling process by the decoders
// themselves. The media helper process serves its requests with these; the window's process
// never does (its channel uses the helpers), but tests and benchmarks may. Sets up the
// probe's libraries on the calling thread.
MediaServices inProcessMediaServices();

}  // namespace vellora::host::media
