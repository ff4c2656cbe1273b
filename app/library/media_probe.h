#pragma once

#include "app/core/value.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <tuple>

namespace vellora::library {

// What the host's probe says about one media file; every field may be absent. A plain value.
struct MediaProbe {
  std::optional<QDateTime> takenAt;  // the capture instant, UTC
  std::optional<int> tzOffsetMin;    // capture zone, minutes east of UTC (|x| <= 840)
  std::optional<qint64> width;       // as the host reports them (stored, not turned)
  std::optional<qint64> height;
  std::optional<int> orientation;  // EXIF orientation 1..8
  std::optional<qint64> durationMs;
  std::optional<QString> contentId;  // the camera's identifier tying a still to its video

  // Reads one probe map of the host. Values of the wrong type, orientations outside 1..8 and
  // dates that do not parse count as absent; the capture time comes from the first source
  // that gives one: "dateTime" with "offset", then "quickTimeDate", then "creationMs" (> 0).
  // Never throws.
  static MediaProbe fromMap(const QVariantMap& map);

  // "MediaProbe(<takenAt>, tz: <offset>, <w>x<h>, o: <orientation>, d: <duration>)"; the
  // content id is left out.
  QString toString() const;

  auto fields() const {
    return std::tie(takenAt, tzOffsetMin, width, height, orientation, durationMs, contentId);
  }
  VELLORA_VALUE(MediaProbe)
};

}  // namespace vellora::library
