#pragma once

#include "host/media/probe/probe_file.h"

#include <optional>

namespace vellora::host::media {

// The turn and mirror that a HEIF container applies to its primary image for display (its
// "irot" and "imir" properties, in their order), as an EXIF orientation from 1 to 8; 1 when
// it has neither. None when the container's boxes cannot be read. Reads the file's "meta"
// box only, bounded in size.
std::optional<int> heifContainerOrientation(ProbeFile& file);

}  // namespace vellora::host::media
