#pragma once

#include "app/shell/window/library_window_state.h"
#include "app/shell/window/window_collaborators.h"

// Stand-ins for the services the app does not have yet. Each does the least that keeps the
// window truthful: the cloud is off and the backup signed out (so their menu entries are
// absent), and no transfer is ever running.

namespace vellora::shell {

class SignedOutBackupFacade final : public WindowBackupFacade {
 public:
  core::Stream<BackupStatus> statusChanges() const override { return statuses_.stream(); }
  void startWatching() override {}
  void stopWatching() override {}
  std::vector<BackupNotice> notices(const BackupStatus&, QDateTime) const override { return {}; }
  QCoro::Task<bool> isIntroAnswered() override { co_return true; }
  void showIntro(WindowContext, BackupStatus) override {}
  QCoro::Task<> sendNow() override { co_return; }
  QCoro::Task<> pauseOrResume() override { co_return; }
  QCoro::Task<QSet<QString>> excludedFolders() override { co_return QSet<QString>(); }
  QCoro::Task<> setFolderIncluded(QString, bool) override { co_return; }
  QCoro::Task<std::optional<QString>> dismissedCard(QString) override {
    co_return std::optional<QString>();
  }
  QCoro::Task<> setDismissedCard(QString, QString) override { co_return; }

 private:
  core::Publisher<BackupStatus> statuses_;
};

class CloudSwitchedOff final : public WindowCloud {
 public:
  bool enabled() const override { return false; }
  bool downloadRunning() const override { return false; }
  bool catalogLoaded() const override { return false; }
  QCoro::Task<> download(WindowContext, WindowItems) override { co_return; }
  QCoro::Task<WindowItems> cloudOnlyEntries() override { co_return WindowItems(); }
  QCoro::Task<> restore(WindowContext, WindowItems) override { co_return; }
  QCoro::Task<> purge(WindowContext, WindowItems, bool) override { co_return; }
  QCoro::Task<> restoreOne(WindowContext, library::MediaEntry) override { co_return; }
  QCoro::Task<> chooseDownloadFolder(WindowContext) override { co_return; }
};

class IdleTransferWatcher final : public WindowTransferWatcher {
 public:
  void start() override {}
  void stop() override {}
};

}  // namespace vellora::shell
