/*
 * Builds the whole content of the status bar from one snapshot of inputs. The left side collects
 * its items independently; the right side is one if-chain whose order is the priority, so at most
 * one activity shows: folder scan, thumbnails, downloads, cloud check, backup, then unavailable
 * folders. The branch taken also decides the progress fraction and its label.
 */
#include "app/backup/status/status_bar_build.h"

#include "app/l10n/app/app_localizations.h"

#include <algorithm>

namespace vellora::backup {

namespace {

// Fields not set here keep their defaults, so a caller adds the tap action, tooltip or progress
// itself.
StatusBarItem statusBarPlainItem(QString text, std::optional<StatusBarIcon> icon = std::nullopt) {
  StatusBarItem item;
  item.text = std::move(text);
  item.icon = icon;
  return item;
}

}  // namespace

StatusBarContent buildStatusBar(const BackupTextContext& context, const StatusBarInputs& in) {
  const auto& app = *context.app;
  StatusBarContent content;

  if (in.selectedCount >= 1) {
    content.leftItems << statusBarPlainItem(
        in.selectionBytes ? app.selectedCountWithSize(in.selectedCount,
                                                      formatByteSize(context, *in.selectionBytes))
                          : app.selectedCount(in.selectedCount));
  }
  if (in.viewCount) {
    content.leftItems << statusBarPlainItem(
        app.itemCount(*in.viewCount, formatCount(context, *in.viewCount)));
  }

  const library::ScanProgress& activity = in.activity;
  std::optional<QString> label;
  if (activity.rootName) {
    content.rightItems << statusBarPlainItem(
        activity.filesFound >= 1
            ? app.readingFolderProgress(*activity.rootName, activity.filesFound)
            : app.readingFolder(*activity.rootName),
        StatusBarIcon::loading);
  } else if (activity.thumbsRunning && activity.thumbsTotal >= 1 &&
             activity.thumbsDone < activity.thumbsTotal) {
    const qint64 done = activity.thumbsDone;
    const qint64 total = activity.thumbsTotal;
    const qint64 percent = done * 100 / total;
    StatusBarItem item = statusBarPlainItem(
        app.preparingThumbnailsProgress(formatCount(context, done), formatCount(context, total)));
    item.hasProgress = true;
    // The count taken down to the last full ten percent: 57 of 130 is 43 percent, cut to 40, and
    // 130 * 40 / 100 gives 52 of 130. This text changes far less often than the exact one.
    item.coarseText = app.preparingThumbnailsProgress(
        formatCount(context, total * (percent / 10 * 10) / 100), formatCount(context, total));
    content.rightItems << item;
    content.progressFraction = static_cast<double>(done) / total;
  } else if (in.downloads.downloadsTotal >= 1) {
    const int total = in.downloads.downloadsTotal;
    // Names the item in progress, not the finished ones: 2 of 5 done shows 3 of 5, and the min
    // keeps 5 done from showing 6. The fraction below still counts finished items, here 0.4.
    const int current = std::min(in.downloads.downloadsDone + 1, total);
    content.rightItems << statusBarPlainItem(
        app.downloadingProgress(formatCount(context, current), formatCount(context, total)),
        StatusBarIcon::cloudDownload);
    content.progressFraction = static_cast<double>(in.downloads.downloadsDone) / total;
    label = app.downloadProgressTitle();
  } else if (in.downloads.checkingCount >= 1) {
    content.rightItems << statusBarPlainItem(
        app.checkingItemsAgainstCloud(in.downloads.checkingCount), StatusBarIcon::loading);
  } else if (const auto backup = statusBarBackupItem(context, in.backupStatus, in.now, in.speed)) {
    StatusBarItem item = statusBarPlainItem(backup->text, StatusBarIcon::cloudUpload);
    item.coarseText = backup->coarseText;
    item.hasProgress = true;
    item.onTap = in.openBackupSettings;
    item.tooltip = app.backupStatusTooltip();
    content.rightItems << item;
    content.progressFraction = backup->fraction;
    label = app.backupProgressLabel();
  } else if (!activity.unavailableRoots.isEmpty()) {
    content.rightItems << statusBarPlainItem(
        app.unavailableFoldersCount(activity.unavailableRoots.size()), StatusBarIcon::warning);
  }
  // Branches that set no label, and an idle bar, get the general one.
  content.progressLabel = label.value_or(app.activityProgressLabel());
  return content;
}

}  // namespace vellora::backup
