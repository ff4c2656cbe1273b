#pragma once

#include "app/backup/status/backup_status.h"
#include "app/backup/status/status_bar_build.h"
#include "app/core/value.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/l10n/hour_format.h"
#include "app/library/scan_progress.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace vellora::views {

class CloudMediaRecords;
class InspectorLibrary;

// What the status bar is built from, made again on every rebuild of the bar.
struct StatusBarContent {
  backup::BackupStatus backupStatus;
  std::optional<qint64> statusTicker;  // the watcher's upload speed, bytes per second
  QDateTime now;
  std::function<void()> openBackupSettings;
  backup::DownloadProgress cloudProgress;
  std::optional<qint64> itemCount;  // none until the section has loaded, or when withheld
  qint64 selectedCount = 0;
  std::optional<qint64> selectionBytes;  // none until computed
  library::ScanProgress indexProgress;
  std::optional<l10n::TimeFormat> timeFormat;  // the clock of resume times; none while unset
};

// The size of the selected items as the status bar computes it: 200 ms after the selection
// last changed, the library's sizes of its "f:" keys (500 ids to a query) plus the cloud sizes
// of its "c:" keys (record and paired video). A result is kept only while the bar is shown
// and the selection is still the one it was computed for; any other is dropped.
//
// `library` and `records` (may be null) must outlive it; `rebuild` runs when a size is kept;
// `shown` tells whether the bar is still on screen. UI thread only.
class StatusBarSelectionSize {
 public:
  static constexpr qint64 kDelayMs = 200;

  StatusBarSelectionSize(kit::TimerScheduler& timers, InspectorLibrary& library,
                         const CloudMediaRecords* records, std::function<void()> rebuild,
                         std::function<bool()> shown);
  ~StatusBarSelectionSize();
  StatusBarSelectionSize(const StatusBarSelectionSize&) = delete;
  StatusBarSelectionSize& operator=(const StatusBarSelectionSize&) = delete;

  // Runs on every rebuild with the selection model's current set: the same set keeps
  // everything; another one clears the size, cancels the pending timer and, when it is not
  // empty, starts the delay again.
  void update(const QSet<QString>& selected);
  std::optional<qint64> bytes() const { return bytes_; }

 private:
  void measure();
  QCoro::Task<> sum(QSet<QString> selected, quint64 generation);

  kit::TimerScheduler& timers_;
  InspectorLibrary& library_;
  const CloudMediaRecords* records_;
  std::function<void()> rebuild_;
  std::function<bool()> shown_;
  QSet<QString> selected_;
  std::optional<qint64> bytes_;
  kit::Timer timer_;
  quint64 generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
