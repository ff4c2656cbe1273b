/*
 * Decides whether a backup status leads to the intro. maybeShowBackupIntro filters the candidate,
 * remembers its account, awaits the stored answer and only then runs showIntro.
 */
#include "app/views/backup/backup_intro_gate.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

using namespace Qt::StringLiterals;

namespace vellora::views {

BackupIntroCandidate BackupIntroCandidate::of(const backup::BackupStatus& status) {
  return {status.accountId,    status.signedIn, status.loaded,
          status.mediaAllowed, status.enabled,  status.deletedElsewhere};
}

QCoro::Task<> BackupIntroGate::maybeShowBackupIntro(BackupIntroCandidate status) {
  core::assertUiThread("BackupIntroGate::maybeShowBackupIntro");
  if (!status.accountId || status.accountId == lastIntroAccount_) co_return;
  if (!status.signedIn || !status.loaded || !status.mediaAllowed || status.enabled ||
      status.deletedElsewhere || hooks_.modalOpen()) {
    co_return;
  }
  // Set before the await, so another status for this account returns above while the read runs. An
  // open modal has already returned, leaving the account eligible for a later call.
  lastIntroAccount_ = status.accountId;
  // Copied into the coroutine, as the gate may be destroyed during the read; after it, `alive` is
  // tested before either hook runs.
  const std::weak_ptr<bool> alive = alive_;
  const std::function<bool()> windowShown = hooks_.windowShown;
  const std::function<void()> showIntro = hooks_.showIntro;
  bool answered = true;
  try {
    auto reading = hooks_.isIntroAnswered(*status.accountId);
    answered = co_await reading;
  } catch (const std::exception& e) {
    core::logLine(u"janela",
                  u"a resposta do Antes de começar não foi lida: "_s + core::errorTypeName(e));
    co_return;
  }
  if (answered || alive.expired() || !windowShown()) co_return;
  showIntro();
}

}  // namespace vellora::views
