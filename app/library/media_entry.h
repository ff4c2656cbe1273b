#pragma once

#include "app/library/media_enums.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace vellora::library {

// One item of the library as the views list it: a library row, a cloud record, or both.
// A plain value with ==.
struct MediaEntry {
  QString key;  // "f:…" for a library item, "c:<content id>" for a cloud-only one
  MediaKind kind = MediaKind::image;
  // Local date-time; for an item with a zone offset, the wall-clock time where it was taken.
  QDateTime takenTime;
  int width = 0;  // below 1: unknown
  int height = 0;
  std::chrono::milliseconds duration{0};  // videos only
  QString name;                           // the file name
  std::optional<QString> mime;
  MediaOrigin origin = MediaOrigin::device;
  std::optional<QString> contentId;
  bool isScreenshot = false;
  std::optional<qint64> takenAtMs;  // the capture instant, when its zone is known
  std::optional<int> tzOffsetMin;
  // The capture time came from the file without a zone: shown as written.
  bool isFloatingTime = false;

  bool operator==(const MediaEntry&) const = default;

  // The listing order, newest first: negative when `a` comes before `b`. Taken time
  // descending; equal times by key descending (compareNumberAware).
  static int compareNewestFirst(const MediaEntry& a, const MediaEntry& b);
};

// Compares two texts as integers when both are integers, else by UTF-16 code units.
// Negative, 0 or positive.
int compareNumberAware(const QString& a, const QString& b);

}  // namespace vellora::library
