#pragma once

#include "app/core/value.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/scan_progress.h"
#include "app/shell/window/backup_status.h"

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

// The cloud's background work as the status bar shows it: items being checked, downloads done
// and downloads in all.
struct CloudProgress {
  int checking = 0;
  int downloadsDone = 0;
  int downloadsTotal = 0;
  auto fields() const { return std::tie(checking, downloadsDone, downloadsTotal); }
  VELLORA_VALUE(CloudProgress)
};

// What the status bar is built from, made again on every rebuild of the bar.
struct StatusBarContent {
  shell::BackupStatus backupStatus;
  int statusTicker = 0;  // the backup status watcher's ticker value
  QDateTime now;
  std::function<void()> openBackupSettings;
  CloudProgress cloudProgress;
  std::optional<qint64> itemCount;  // none until the section has loaded, or when withheld
  qint64 selectedCount = 0;
  std::optional<qint64> selectionBytes;  // none until computed
  library::ScanProgress indexProgress;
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
