#pragma once

// The library window's status bar line: the selection and the view's count on the left, and on
// the right the one activity that matters most now (a scan, thumbnails, downloads, the cloud
// check, unavailable folders or the backup) with its progress. Pure; UI thread (texts).

#include "app/backup/status/backup_status.h"
#include "app/backup/status/backup_status_texts.h"
#include "app/core/value.h"
#include "app/library/scan_progress.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>

namespace vellora::backup {

// The status bar's progress record: the cloud check's count and the downloads' progress.
// Each side replaces only its own fields.
struct DownloadProgress {
  int checkingCount = 0;
  int downloadsDone = 0;
  int downloadsTotal = 0;
  auto fields() const { return std::tie(checkingCount, downloadsDone, downloadsTotal); }
  VELLORA_VALUE(DownloadProgress)
};

VELLORA_ENUM(StatusBarIcon, loading, warning, cloudUpload, cloudDownload)

struct StatusBarItem {
  QString text;
  std::optional<StatusBarIcon> icon;
  std::function<void()> onTap;
  std::optional<QString> tooltip;
  bool hasProgress = false;
  std::optional<QString> coarseText;
  // The action is not part of what an item says.
  auto fields() const { return std::tie(text, icon, tooltip, hasProgress, coarseText); }
  VELLORA_VALUE(StatusBarItem)
};

struct StatusBarContent {
  QList<StatusBarItem> leftItems;
  QList<StatusBarItem> rightItems;
  std::optional<double> progressFraction;
  QString progressLabel;
  auto fields() const { return std::tie(leftItems, rightItems, progressFraction, progressLabel); }
  VELLORA_VALUE(StatusBarContent)
};

// What the window hands the status bar.
struct StatusBarInputs {
  BackupStatus backupStatus;
  std::optional<qint64> speed;  // bytes per second, while sending
  QDateTime now;
  std::function<void()> openBackupSettings;
  DownloadProgress downloads;
  qint64 selectedCount = 0;
  std::optional<qint64> selectionBytes;  // none until computed
  std::optional<qint64> viewCount;       // none when the window withholds it
  library::ScanProgress activity;
};

StatusBarContent buildStatusBar(const BackupTextContext& context, const StatusBarInputs& inputs);

}  // namespace vellora::backup
