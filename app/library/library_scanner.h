#pragma once

#include "app/core/clock.h"
#include "app/database/library_index_database.h"
#include "app/library/directory_walk.h"
#include "app/library/media_probe.h"
#include "app/library/random_hex_id.h"
#include "app/library/scan_result.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::library {

class MediaBridge;

// Brings the stored rows of one library root in line with its files: walks the root (all of
// it, or some of its folders), sorts files and rows into unchanged, changed, new, moved,
// missing, returned and departed, pairs live photos, probes new and changed files and writes
// the rows, one transaction per step.
//
// Built once; keeps no state between scans. Call scan() from the app's event loop, one scan
// at a time (the library service queues them). The database, the probe's owner and the
// clock must outlive it. The walk runs off the event loop; everything else runs on it.
class LibraryScanner {
 public:
  // Probes absolute paths; one entry per path, none where nothing was learnt.
  using ProbeFunction =
      std::function<QCoro::Task<std::vector<std::optional<MediaProbe>>>(QStringList paths)>;

  static constexpr int kBatchSize = 500;

  LibraryScanner(database::LibraryIndexDatabase& db, ProbeFunction probe, const core::Clock& clock,
                 WalkFunction walk = walkRootInBackground, int batchSize = kBatchSize);
  // Probes through the host's media channel.
  LibraryScanner(database::LibraryIndexDatabase& db, MediaBridge& media, const core::Clock& clock,
                 WalkFunction walk = walkRootInBackground, int batchSize = kBatchSize);
  LibraryScanner(const LibraryScanner&) = delete;
  LibraryScanner& operator=(const LibraryScanner&) = delete;

  // Scans the root `rootId` at `rootPath`: the whole root when `subpaths` is none, else the
  // direct files of those relative folders (a partial scan never deletes a row). With
  // `guardEmptyRoot`, a root that lists empty while it has rows is left alone (an absent
  // volume's mount point looks empty). `onChanged` follows every write that changed rows,
  // just after `onBatch` gets the ids that write touched; `onFilesFound` gets the number of
  // media files walked. Rows that an earlier scan found missing depart (are deleted) only in
  // a whole-root scan with `sweep`; without it they stay missing. Database errors end the scan
  // and propagate; what was committed before stays.
  QCoro::Task<ScanResult> scan(QString rootId, QString rootPath,
                               std::optional<QStringList> subpaths, bool guardEmptyRoot,
                               std::function<void()> onChanged,
                               std::function<void(int)> onFilesFound,
                               std::function<void(const ScanBatch&)> onBatch = {},
                               bool sweep = true);

  // Probes `paths`; always exactly as many entries as paths. A failed probe or an answer of
  // the wrong length leaves every path without a probe (logged).
  QCoro::Task<std::vector<std::optional<MediaProbe>>> probeBatch(QStringList paths);

 private:
  database::LibraryIndexDatabase& db_;
  ProbeFunction probe_;
  const core::Clock& clock_;
  WalkFunction walk_;
  int batchSize_;
  RandomHexIds ids_;
};

}  // namespace vellora::library
