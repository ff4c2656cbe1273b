#pragma once

#include "app/backup/status/backup_status.h"
#include "app/core/value.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace vellora::views {

// What the window's check reads of the backup status.
struct BackupIntroCandidate {
  std::optional<QString> accountId = std::nullopt;
  bool signedIn = false;
  bool loaded = false;
  bool mediaAllowed = false;
  bool enabled = false;
  bool deletedElsewhere = false;

  static BackupIntroCandidate of(const backup::BackupStatus& status);
  auto fields() const {
    return std::tie(accountId, signedIn, loaded, mediaAllowed, enabled, deletedElsewhere);
  }
  VELLORA_VALUE(BackupIntroCandidate)
};

// The library window's memory of the intro: an account is considered at most once while the
// window lives, and a status that arrives while a modal dialog is open is considered again when
// the window calls after that modal closed. The window owns the gate; the hooks may be called
// while it lives. UI thread only.
class BackupIntroGate {
 public:
  struct Hooks {
    // A modal dialog is open (the global count of open modals is above zero).
    std::function<bool()> modalOpen;
    // The stored answer for the account (true when signed out); failures are raised.
    std::function<QCoro::Task<bool>(QString accountId)> isIntroAnswered;
    // The window is still shown.
    std::function<bool()> windowShown;
    // Runs the intro's presenter with the window's host context.
    std::function<void()> showIntro;
  };

  explicit BackupIntroGate(Hooks hooks) : hooks_(std::move(hooks)) {}
  BackupIntroGate(const BackupIntroGate&) = delete;
  BackupIntroGate& operator=(const BackupIntroGate&) = delete;

  // Offers the intro for a signed-in, loaded, allowed account whose backup is off and was not
  // deleted elsewhere, when no modal is open, the account was not considered yet and its answer
  // is not stored. A failed read of the answer is logged and offers nothing.
  QCoro::Task<> maybeShowBackupIntro(BackupIntroCandidate status);

  const std::optional<QString>& lastIntroAccount() const { return lastIntroAccount_; }

 private:
  Hooks hooks_;
  std::optional<QString> lastIntroAccount_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
