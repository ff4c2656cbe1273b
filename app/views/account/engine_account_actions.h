#pragma once

#include "app/core/enum_text.h"
#include "app/views/account/account_actions.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::cloud {
class AccountService;
}

namespace vellora::kit {
class MgToastController;
}

namespace vellora::views {

class AccountSyncEngine;

// The answer to the unsent-changes question; none when the user cancels.
VELLORA_ENUM(UnsentChoice, retry, discard)
// "_UnsentChoice.retry", as the choice is written in logs and tests.
QString unsentChoiceText(UnsentChoice choice);

// The account flows over the sync engine's account binding and the account service: sign-out
// with the unsent-changes loop, the pending switch, sync now with a forced backup run, the
// update notice, deletion through the delete dialog and signing another device out. The
// collaborators must outlive it; `forcedBackupCycles` runs the backup coordinator's cycles
// with force. UI thread only.
class EngineAccountActions final : public AccountActions {
 public:
  EngineAccountActions(cloud::AccountService& account, AccountSyncEngine& engine,
                       std::function<QCoro::Task<>()> forcedBackupCycles,
                       kit::MgToastController& toasts);

  QCoro::Task<bool> signOut(QWidget* context) override;
  QCoro::Task<bool> resolvePendingSwitch(QWidget* context) override;
  QCoro::Task<> syncNow() override;
  void showUpdateRequired(QWidget* context) override;
  QCoro::Task<bool> deleteAccount(QWidget* context) override;
  QCoro::Task<bool> revokeDevice(QWidget* context, cloud::AccountDevice device) override;

  // The medium question of `unsent` changes not sent yet: cancel, discard, retry (primary,
  // focused first); none when cancelled or dismissed.
  QCoro::Task<std::optional<UnsentChoice>> askUnsentChoice(QWidget* context, qint64 unsent);

 private:
  void failed(QWidget* context);

  cloud::AccountService& account_;
  AccountSyncEngine& engine_;
  std::function<QCoro::Task<>()> forcedBackupCycles_;
  kit::MgToastController& toasts_;
};

}  // namespace vellora::views
