#pragma once

#include "host/media/media_services.h"

#include <QString>

#include <chrono>

namespace vellora::host::media {

// How the window's process hands "probe", "thumbnails" and "pixels" to media helper processes.
struct HelperSettings {
  QString program;         // the helper executable
  int probeHelpers = 1;    // probes at once; the channel's probe fan-out has as many threads
  int pictureHelpers = 4;  // thumbnails and pixels at once; the channel's gate
  // Address space of each helper, in bytes.
  qint64 probeAddressSpace = 0;
  qint64 pictureAddressSpace = 0;
  // Past these a job is killed with its helper and answers null.
  std::chrono::milliseconds probeDeadline{0};
  std::chrono::milliseconds pictureDeadline{0};
};

// `vellora-media-helper` beside the running executable, one probe helper per core with 1 GiB
// of address space, four picture helpers with 3 GiB, a 30-second probe and 25 seconds for a
// picture: the 15 seconds its fallback decoder may take after a first decoder gave up, with
// room to spare.
HelperSettings defaultHelperSettings();

// Services that compute nothing in this process: each job runs in a helper of one of two
// pools (probes; thumbnails and pixels), started on first use. A reply of the wrong shape
// counts as null. `openFolder` is left empty.
MediaServices helperMediaServices(const HelperSettings& settings);

}  // namespace vellora::host::media
