#pragma once

#include "app/core/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

namespace vellora::library {

// The part of a stored item row that a scan compares with the disk. A plain value.
struct FolderItem {
  QString id;
  QString relPath;
  qint64 size = 0;
  qint64 mtime = 0;  // modified_at, whole seconds since the epoch
  std::optional<QString> pairRelPath;
  std::optional<QDateTime> missingSince;

  auto fields() const { return std::tie(id, relPath, size, mtime, pairRelPath, missingSince); }
  VELLORA_VALUE(FolderItem)
};

// The item ids that one committed write of a scan touched, so that a listing can follow the
// library by reading those rows again instead of all of them.
struct ScanBatch {
  QStringList addedIds;     // rows inserted
  QStringList changedIds;   // rows rewritten (changed files, un-paired stills)
  QStringList movedIds;     // rows given another relative path
  QStringList missingIds;   // rows newly marked missing
  QStringList returnedIds;  // rows whose missing mark was cleared
  QStringList departedIds;  // rows deleted

  bool isEmpty() const {
    return addedIds.isEmpty() && changedIds.isEmpty() && movedIds.isEmpty() &&
           missingIds.isEmpty() && returnedIds.isEmpty() && departedIds.isEmpty();
  }
  // Every id above, in the order of the lists.
  QStringList allIds() const {
    return addedIds + changedIds + movedIds + missingIds + returnedIds + departedIds;
  }

  auto fields() const {
    return std::tie(addedIds, changedIds, movedIds, missingIds, returnedIds, departedIds);
  }
  VELLORA_VALUE(ScanBatch)
};

// What one scan of a root did. Counters count files or rows; the lists hold item ids.
struct ScanResult {
  bool completed = false;         // false: the scan stopped early and wrote nothing
  bool full = false;              // a whole-root walk in which every folder and file could be read
  int seen = 0;                   // media files found by the walk
  int added = 0;                  // rows inserted for new files
  int changed = 0;                // rows rewritten for changed files, plus rows un-paired
  int moved = 0;                  // rows moved to another relative path
  int missing = 0;                // rows newly marked missing
  int returned = 0;               // missing rows whose file was found again unchanged
  int probed = 0;                 // paths sent to the probe
  QStringList departedIds;        // rows deleted as departed
  QStringList departedListedIds;  // of those, the ones whose folder was listed by this walk
  QStringList changedIds;         // rows rewritten for changed files

  static ScanResult notCompleted() { return {}; }

  // Anything that the library's listing would show differently (seen and probed do not count).
  bool hasChanges() const {
    return added > 0 || changed > 0 || moved > 0 || missing > 0 || returned > 0 ||
           !departedIds.isEmpty();
  }

  auto fields() const {
    return std::tie(completed, full, seen, added, changed, moved, missing, returned, probed,
                    departedIds, departedListedIds, changedIds);
  }
  VELLORA_VALUE(ScanResult)
};

}  // namespace vellora::library
