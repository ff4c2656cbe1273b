#pragma once

// What the download flows read of their neighbours, each behind its own interface: the live
// catalog record of an item, the status bar's progress and the free space of a volume.

#include "app/database/catalog_records.h"
#include "app/library/media_bridge.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::cloud {

// The live catalog record of a content id (CloudDownloadService::cloudRecord).
class CloudRecordLookup {
 public:
  virtual ~CloudRecordLookup() = default;
  virtual std::optional<database::CatalogMediaEntry> cloudRecord(
      const QString& contentId) const = 0;
};

// The status bar's download progress: done and total replaced, the checking count kept.
class DownloadProgressReporter {
 public:
  virtual ~DownloadProgressReporter() = default;
  virtual void report(int done, int total) = 0;
  // Done 0 and total 0.
  virtual void reset() = 0;
};

// The free bytes of a folder's volume; none when the host does not say. May throw.
class FreeSpaceSource {
 public:
  virtual ~FreeSpaceSource() = default;
  virtual QCoro::Task<std::optional<qint64>> freeSpace(QString path) = 0;
};

// "freeSpace" of the host's media channel.
class HostFreeSpace final : public FreeSpaceSource {
 public:
  explicit HostFreeSpace(library::MediaBridge& media) : media_(media) {}
  QCoro::Task<std::optional<qint64>> freeSpace(QString path) override;

 private:
  library::MediaBridge& media_;
};

}  // namespace vellora::cloud
