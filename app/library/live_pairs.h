#pragma once

#include "app/library/media_probe.h"

#include <QString>
#include <QStringView>

#include <optional>

// How a live photo's still and its short video are recognised: by name first, then by what
// the probe read from both. Pure functions; any thread.

namespace vellora::library {

// The relative path without its extension, lower-cased: the still and the video of one live
// photo share it, whatever the letter case of their names.
QString liveKey(QStringView relPath);

// Files that can be the still ("heic", "heif", "jpg", "jpeg") or the video ("mov") of a pair.
bool isLiveStill(QStringView relPath);
bool isLiveVideo(QStringView relPath);

// A still and a video form a live photo when the video is a short clip (1 to 5000 ms) and
// the camera's identifiers, where both exist, agree.
bool isLivePair(const std::optional<MediaProbe>& still, const std::optional<MediaProbe>& video);

}  // namespace vellora::library
