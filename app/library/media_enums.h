#pragma once

#include "app/core/enum_text.h"

// The media vocabulary that the library shares with the views, backup and cloud: text forms
// "MediaKind.image", "MediaOrigin.device", "MediaAccess.authorized".

namespace vellora::library {

VELLORA_ENUM(MediaKind, image, video)
VELLORA_ENUM(MediaOrigin, device, cloud, both)
VELLORA_ENUM(MediaAccess, notDetermined, denied, authorized, limited)

}  // namespace vellora::library
