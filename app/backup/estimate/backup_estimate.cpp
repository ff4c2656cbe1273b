/*
 * Tallies library rows per folder and measures those still to send against the free cloud storage.
 * The constructor makes one estimate per root, add() puts each row into its folder's totals and
 * keeps the sizes to send, and finish() passes them to fitToQuota, photos before videos. Row order
 * matters, because the fit ends at the first item that is too large. finish() changes nothing, so
 * it can be called again with another usage.
 */
#include "app/backup/estimate/backup_estimate.h"

#include <algorithm>
#include <array>

namespace vellora::backup {

QuotaFit fitToQuota(qint64 quota, const std::vector<qint64>& sizes, qint64 used) {
  QuotaFit fit;
  fit.quotaBytes = quota;
  fit.usedBytes = used;
  fit.count = qint64(sizes.size());
  // An account over its quota has 0 free, not a negative amount.
  const qint64 free = std::max<qint64>(0, quota - used);
  bool stopped = false;
  for (const qint64 size : sizes) {
    const qint64 s = size < 1 ? kUnknownItemBytes : size;
    fit.totalBytes += s;
    if (stopped) continue;
    // With 10 bytes free, sizes 6, 5 and 3 give one fitting item of 6 bytes: the 5 stops the fit,
    // while the loop runs on to a total of 14.
    if (free >= fit.fittingBytes + s) {
      fit.fittingBytes += s;
      ++fit.fittingCount;
    } else {
      stopped = true;
    }
  }
  return fit;
}

bool isScreenshotName(QStringView fileName) {
  // Prefixes must be in lower case, since they are compared with the lowered name.
  static const std::array<QString, 7> prefixes = {
      QStringLiteral("screenshot"),         QStringLiteral("screen shot"),
      QStringLiteral("captura de tela"),    QStringLiteral("captura de ecrã"),
      QStringLiteral("bildschirmfoto"),     QStringLiteral("capture d'écran"),
      QStringLiteral("captura de pantalla")};
  const QString lower = fileName.toString().toLower();
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&lower](const QString& prefix) { return lower.startsWith(prefix); });
}

BackupEstimateTally::BackupEstimateTally(
    const std::vector<library::LibraryRoot>& roots, BackupSettings settings,
    const QHash<QString, database::MediaFingerprint>& fingerprints,
    const QMap<QString, database::CatalogMediaEntry>& media)
    : settings_(std::move(settings)), fingerprints_(fingerprints), media_(media) {
  folders_.reserve(roots.size());
  for (const library::LibraryRoot& root : roots) {
    // Stores the position in `folders_`, which add() uses to find the row's folder.
    folderIndex_.insert(root.id, int(folders_.size()));
    FolderEstimate folder;
    folder.root = root;
    folder.included = !settings_.excludedFolders.contains(root.id);
    folders_.push_back(std::move(folder));
  }
}

bool BackupEstimateTally::knownToCloud(const QString& itemId) const {
  const auto fingerprint = fingerprints_.constFind(itemId);
  if (fingerprint == fingerprints_.constEnd()) return false;
  const auto entry = media_.constFind(fingerprint->contentId);
  // The cloud holds the item, or it was deleted there on purpose.
  return entry != media_.constEnd() && (entry->deleted || entry->media.has_value());
}

void BackupEstimateTally::add(const database::EstimateItemRow& row) {
  const auto index = folderIndex_.constFind(row.folderId);
  // A row whose folder is not among the roots counts nowhere.
  if (index == folderIndex_.constEnd()) return;
  bool send = !(row.isVideo && !settings_.videos);
  if (send && !settings_.screenshots && !row.isVideo) {
    // Without a slash this is -1, so the name starts at 0 and is the whole path.
    const qsizetype slash = row.relPath.lastIndexOf(u'/');
    if (isScreenshotName(QStringView(row.relPath).mid(slash + 1))) send = false;
  }
  if (send && row.size > kLargestSentBytes) send = false;
  if (send && knownToCloud(row.id)) send = false;
  FolderEstimate& folder = folders_[std::size_t(*index)];
  ++folder.itemCount;
  folder.bytes += row.size;
  if (!send) return;
  ++folder.sendCount;
  folder.sendBytes += row.size;
  // An excluded folder still shows what it would send, but its items stay out of the quota fit.
  if (!folder.included) return;
  (row.isVideo ? videos_ : photos_).push_back(row.size);
}

BackupEstimate BackupEstimateTally::finish(const std::optional<StorageUsage>& usage) const {
  std::vector<qint64> sizes;
  sizes.reserve(photos_.size() + videos_.size());
  sizes.insert(sizes.end(), photos_.begin(), photos_.end());
  sizes.insert(sizes.end(), videos_.begin(), videos_.end());
  const qint64 quota = usage ? usage->quotaBytes : 0;
  // Without a usage both values are 0 and nothing fits, because each item counts at least 1 byte.
  const qint64 used = usage ? usage->usedBytes + usage->reservedBytes : 0;
  return BackupEstimate{folders_, fitToQuota(quota, sizes, used)};
}

}  // namespace vellora::backup
