#pragma once

// The user interface's one entry to the backup: its status stream, the intro's answer, and the
// upload speed that the windows showing a sending backup share. UI thread only.

#include "app/backup/settings/backup_settings.h"
#include "app/backup/status/backup_status.h"
#include "app/cloud/session/account_user.h"
#include "app/core/stream.h"
#include "app/core/value_notifier.h"
#include "app/kit/base/timer_scheduler.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::backup {

class BackupSettingsStore;
class BackupStatusHub;
class UploadByteCounter;

// What the facade works with. Each must outlive the facade; a null one is a service the
// running app does not have yet.
struct BackupFacadeServices {
  BackupStatusHub* hub = nullptr;
  BackupSettingsStore* settings = nullptr;
  const UploadByteCounter* counter = nullptr;
  kit::TimerScheduler* timers = nullptr;  // its clock is the facade's clock
  // The session of AccountService: whether one exists now, and its user's changes.
  std::function<bool()> hasSession;
  core::Stream<std::optional<cloud::AccountUser>> sessionUsers;
  // The user's actions (backup_facade_actions.cpp): the signed-in account's id, the
  // coordinator's send-now, and the intro's save of a folder choice (only current roots kept,
  // cycles run).
  std::function<std::optional<QString>()> signedInAccountId;
  std::function<QCoro::Task<>()> runNow;
  std::function<QCoro::Task<>(BackupSettings)> saveIntroFolderChoice;
};

class BackupFacade {
 public:
  static constexpr qint64 kSpeedSampleMs = 2000;

  explicit BackupFacade(BackupFacadeServices services);
  ~BackupFacade();
  BackupFacade(const BackupFacade&) = delete;
  BackupFacade& operator=(const BackupFacade&) = delete;

  // The hub's stream: the current status at once, then every status it publishes.
  core::Stream<BackupStatus> statusStream();
  // Whether anyone is signed in now, and the session user's changes.
  bool hasSession() const { return services_.hasSession && services_.hasSession(); }
  core::Stream<std::optional<cloud::AccountUser>> sessionUsers() const {
    return services_.sessionUsers;
  }

  // The upload speed in bytes per second while a ticker is held; none when nothing was sent.
  const core::ValueNotifier<std::optional<qint64>>& speed() const { return speed_; }
  // One more holder of the 2 s speed sampling; the first starts it.
  void acquireStatusTicker();
  // One holder fewer; the last one stops the sampling and clears the speed.
  void releaseStatusTicker();
  // One sample: the bytes sent since the last sample over the time it took, rounded half
  // away from zero; none when nothing was sent or under 1 ms passed.
  void sampleSpeed();
  int tickerListeners() const { return listeners_; }
  bool tickerRunning() const { return ticker_.isActive(); }

  // The user pause of the signed-in account on, or off when it is on; send now clears it
  // first. Failures are raised.
  QCoro::Task<> pause();
  QCoro::Task<> resumeIfUserPaused();
  QCoro::Task<> resumeAndRunBackup();
  // Takes a root into the account's backup or leaves it out; nothing is written (and no cycle
  // runs) when the excluded set stays the same, nor when signed out.
  QCoro::Task<> setFolderIncluded(QString rootId, bool include);

  // Tells the facade the app is going away: no more samples are taken.
  void dispose();

  BackupFacadeServices& services() { return services_; }

 private:
  qint64 counterTotal() const;

  BackupFacadeServices services_;
  core::ValueNotifier<std::optional<qint64>> speed_;
  kit::Timer ticker_;
  int listeners_ = 0;
  qint64 lastTotal_ = 0;
  QDateTime lastSampleAt_;
  bool disposed_ = false;
};

}  // namespace vellora::backup
