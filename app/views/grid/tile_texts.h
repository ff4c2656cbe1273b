#pragma once

#include "app/library/media_entry.h"

#include <QString>

#include <chrono>

namespace vellora::kit {
class RelativeDateFormatter;
}
namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// The short file-type label of a tile: "RAW" for camera raw files, "JPEG", "TIFF", else the
// extension in upper case; empty for a name without an extension (or a hidden file's dot).
QString mediaTypeBadge(const QString& fileName);

// A duration as "m:ss" (0:07, 12:30) or "h:mm:ss" (1:02:05); fractions of a second are dropped
// and a negative duration reads 0:00.
QString formatClockDuration(std::chrono::milliseconds duration);

// Whether a thumbnail can exist: cloud items and items without a file name always, others when
// the name is a picture or video the library takes.
bool canShowThumbnail(const library::MediaEntry& item);

// The cloud glyph shows only for cloud-only items, and only with the setting on.
inline bool showCloudBadge(bool cloudBadges, const library::MediaEntry& item) {
  return cloudBadges && item.origin() == library::MediaOrigin::cloud;
}

// What the screen reader says of a tile: the kind with its duration and date, then whether it
// is a favourite, cloud-only (whatever the badge setting) and unavailable, joined with ", ".
QString tileAccessibilityLabel(const library::MediaEntry& item, bool isFavourite,
                               bool isUnavailable, const l10n::AppLocalizations& texts,
                               const kit::RelativeDateFormatter& dates);

}  // namespace vellora::views
