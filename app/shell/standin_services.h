#pragma once

#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// Inert stand-ins for services that the start-up, the root view and the library preparation
// look up before the subsystems that own them are built: each answers as an app that never
// signed in and has nothing to back up would. Each is replaced by the real service when its
// subsystem arrives. UI thread only.
namespace vellora::shell::standin {

// Sync: a start that completes at once; never a sync to run.
class SyncService {
 public:
  QCoro::Task<> start() { co_return; }
  void syncNowIfStarted() {}
};

// Backup: never an upload running; a start that completes at once.
class UploadHttpClient {
 public:
  bool uploadRunning() const { return false; }
  QCoro::Task<> stopUploads() { co_return; }
};

// Keeps what the root wires into it: the library's read-outs it would back up from.
class BackupEngine {
 public:
  bool cycleRunning() const { return false; }
  QCoro::Task<> cycleEnded() { co_return; }

  void wireLibrary(std::function<QSet<QString>()> missingItemIds) {
    missingItemIds_ = std::move(missingItemIds);
    wired_ = true;
  }
  bool wired() const { return wired_; }

 private:
  std::function<QSet<QString>()> missingItemIds_;
  bool wired_ = false;
};

class BackupCoordinator {
 public:
  QCoro::Task<> start() { co_return; }
  QCoro::Task<> runCycles() { co_return; }
};

// Holds the callback the root gives it and never wakes anything.
class BackupWakeUpScheduler {
 public:
  void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }

 private:
  std::function<void()> callback_;
};

}  // namespace vellora::shell::standin
