#pragma once

#include <QHash>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vellora::library {
class DepartureRecorder;
}

// Inert stand-ins for services that the start-up, the root view and the library preparation
// look up before the subsystems that own them are built: each answers as an app that never
// signed in and has nothing to back up would. Each is replaced by the real service when its
// subsystem arrives. UI thread only.
namespace vellora::shell::standin {

// Backup: never an upload running; a start that completes at once.
class UploadHttpClient {
 public:
  bool uploadRunning() const { return false; }
  QCoro::Task<> stopUploads() { co_return; }
};

// What the app hands the backup engine of the library, once at start: the recorder of changed
// and departed files, and two read-outs of the library index.
struct BackupLibraryInputs {
  std::shared_ptr<library::DepartureRecorder> departures;
  // Ids of items marked missing or lying under a root that is not available.
  std::function<QSet<QString>()> missingItemIds;
  // File size in bytes by library item id.
  std::function<QCoro::Task<QHash<QString, qint64>>()> itemSizes;
};

// Keeps what the root wires into it: the library inputs it would back up from and the option
// that cuts a batch rejected for quota down to the free space (off until wired).
class BackupEngine {
 public:
  bool cycleRunning() const { return false; }
  QCoro::Task<> cycleEnded() { co_return; }

  void wireLibrary(BackupLibraryInputs inputs) { library_ = std::move(inputs); }
  const std::optional<BackupLibraryInputs>& library() const { return library_; }
  bool wired() const { return library_.has_value(); }

  void setFitToQuota(bool on) { fitToQuota_ = on; }
  bool fitToQuota() const { return fitToQuota_; }

 private:
  std::optional<BackupLibraryInputs> library_;
  bool fitToQuota_ = false;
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
