#pragma once

#include "app/core/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

namespace vellora::library {

// What ScanProgress::copyWith changes; an absent field keeps its value. `idle` clears the
// root name and the file count whatever else is given.
struct ScanProgressChanges {
  std::optional<QString> rootName = std::nullopt;
  std::optional<int> filesFound = std::nullopt;
  std::optional<int> thumbsDone = std::nullopt;
  std::optional<int> thumbsTotal = std::nullopt;
  std::optional<bool> thumbsRunning = std::nullopt;
  std::optional<QStringList> unavailableRoots = std::nullopt;
  bool idle = false;
};

// What the window shows of the library's background work: the root being scanned, the files
// its walk found, the thumbnail run and the roots that cannot be reached. An immutable value.
struct ScanProgress {
  std::optional<QString> rootName;
  int filesFound = 0;
  int thumbsDone = 0;
  int thumbsTotal = 0;
  bool thumbsRunning = false;
  QStringList unavailableRoots;  // display names, in root order

  ScanProgress copyWith(const ScanProgressChanges& changes) const {
    ScanProgress next = *this;
    if (changes.rootName) next.rootName = changes.rootName;
    if (changes.filesFound) next.filesFound = *changes.filesFound;
    if (changes.thumbsDone) next.thumbsDone = *changes.thumbsDone;
    if (changes.thumbsTotal) next.thumbsTotal = *changes.thumbsTotal;
    if (changes.thumbsRunning) next.thumbsRunning = *changes.thumbsRunning;
    if (changes.unavailableRoots) next.unavailableRoots = *changes.unavailableRoots;
    if (changes.idle) {
      next.rootName.reset();
      next.filesFound = 0;
    }
    return next;
  }

  auto fields() const {
    return std::tie(rootName, filesFound, thumbsDone, thumbsTotal, thumbsRunning, unavailableRoots);
  }
  VELLORA_VALUE(ScanProgress)
};

}  // namespace vellora::library
