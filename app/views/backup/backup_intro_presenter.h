#pragma once

#include "app/views/backup/backup_intro_facade.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::views {

// Offers the "Before you start" dialog for the signed-in account and carries out its answer:
// the answer is stored also when the dialog is dismissed, and Start saves the kept folders and
// switches backup on. Failures are logged and end in an error toast; none reaches the caller.
//
// The toast controller must outlive the presenter, and the presenter the tasks of show().
// UI thread only.
class BackupIntroPresenter {
 public:
  BackupIntroPresenter(BackupIntroFacade facade, kit::MgToastController& toasts)
      : facade_(std::move(facade)), toasts_(toasts) {}
  BackupIntroPresenter(const BackupIntroPresenter&) = delete;
  BackupIntroPresenter& operator=(const BackupIntroPresenter&) = delete;

  // Whether backup was switched on. Toasts go to `context` while it is shown.
  QCoro::Task<bool> show(QPointer<QWidget> context);

 private:
  BackupIntroFacade facade_;
  kit::MgToastController& toasts_;
};

}  // namespace vellora::views
