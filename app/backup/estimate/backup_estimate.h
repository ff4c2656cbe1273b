#pragma once

// What switching backup on would still send, per library folder, and how much of it fits into
// the account's free cloud storage. Plain values and pure steps; any thread.

#include "app/backup/catalog/catalog_head.h"
#include "app/backup/settings/backup_settings.h"
#include "app/core/value.h"
#include "app/database/catalog_records.h"
#include "app/database/library_index_dao.h"
#include "app/library/library_root.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>
#include <tuple>
#include <vector>

namespace vellora::backup {

// The size an item of unknown size (below 1) counts with in the quota fit.
inline constexpr qint64 kUnknownItemBytes = 1'150'000;
// The largest original the backup sends (exactly 4 GiB still goes).
inline constexpr qint64 kLargestSentBytes = 4'294'967'296;

struct FolderEstimate {
  library::LibraryRoot root;
  bool included = true;  // the root's id is not in excludedFolders
  qint64 itemCount = 0;  // every indexed item of the root
  qint64 bytes = 0;
  qint64 sendCount = 0;  // what the backup would still send
  qint64 sendBytes = 0;

  auto fields() const { return std::tie(root, included, itemCount, bytes, sendCount, sendBytes); }
  VELLORA_VALUE(FolderEstimate)
};

struct QuotaFit {
  qint64 count = 0;         // items to send over all included folders
  qint64 totalBytes = 0;    // their size, unknown sizes counted as kUnknownItemBytes
  qint64 fittingCount = 0;  // how many of them fit, taken in order
  qint64 fittingBytes = 0;
  qint64 quotaBytes = 0;  // 0 without a catalog head
  qint64 usedBytes = 0;   // used plus reserved

  auto fields() const {
    return std::tie(count, totalBytes, fittingCount, fittingBytes, quotaBytes, usedBytes);
  }
  VELLORA_VALUE(QuotaFit)
};

struct BackupEstimate {
  std::vector<FolderEstimate> folders;  // in the order of the library roots
  QuotaFit fit;

  auto fields() const { return std::tie(folders, fit); }
  VELLORA_VALUE(BackupEstimate)
};

// How many of `sizes`, taken in order, fit into quota - used. The first item that does not fit
// stops the count: no later item fits, even a smaller one.
QuotaFit fitToQuota(qint64 quota, const std::vector<qint64>& sizes, qint64 used);

// The file name begins (in lower case) with a screenshot prefix of one of the app's languages.
bool isScreenshotName(QStringView fileName);

// The estimate's per-row work: feed every row of queryLibraryItemsForEstimate in its order,
// then finish(). Reads the fingerprints and the media map it is given; they must outlive it.
class BackupEstimateTally {
 public:
  BackupEstimateTally(const std::vector<library::LibraryRoot>& roots, BackupSettings settings,
                      const QHash<QString, database::MediaFingerprint>& fingerprints,
                      const QMap<QString, database::CatalogMediaEntry>& media);

  void add(const database::EstimateItemRow& row);
  // The folders in root order and the fit against the head's storage (none: quota 0).
  BackupEstimate finish(const std::optional<StorageUsage>& usage) const;

 private:
  bool knownToCloud(const QString& itemId) const;

  std::vector<FolderEstimate> folders_;
  QHash<QString, int> folderIndex_;
  BackupSettings settings_;
  const QHash<QString, database::MediaFingerprint>& fingerprints_;
  const QMap<QString, database::CatalogMediaEntry>& media_;
  std::vector<qint64> photos_;
  std::vector<qint64> videos_;
};

}  // namespace vellora::backup
