#pragma once

// The window's actions on the cloud trash: purge (after a confirmation naming the count and the
// size that leaves the cloud), restore, and bringing one item back to the cloud, each ending in
// a toast. One purge or restore at a time per window (restoreOne does not wait for them). A
// context that is gone shows nothing more; what was asked still completes. Holds its
// collaborators, which must outlive it. UI thread only.

#include "app/backup/catalog/cloud_trash_service.h"
#include "app/cloud/media/restore_to_cloud.h"
#include "app/library/media_entry.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::cloud {

class CloudTrashActions {
 public:
  CloudTrashActions(backup::CloudTrashService& service, RestoreToCloud& restoreToCloud,
                    kit::MgToastController& toasts)
      : service_(service), restoreToCloud_(restoreToCloud), toasts_(toasts) {}
  CloudTrashActions(const CloudTrashActions&) = delete;
  CloudTrashActions& operator=(const CloudTrashActions&) = delete;

  // `all`: the whole trash is being emptied (its own title and button). Whether anything left.
  QCoro::Task<bool> purge(QPointer<QWidget> context, std::vector<library::MediaEntry> entries,
                          bool all = false);
  // Without asking; whether anything came back.
  QCoro::Task<bool> restore(QPointer<QWidget> context, std::vector<library::MediaEntry> entries);
  QCoro::Task<bool> restoreOne(QPointer<QWidget> context, QString contentId);

  bool busy() const { return busy_; }

 private:
  backup::CloudTrashService& service_;
  RestoreToCloud& restoreToCloud_;
  kit::MgToastController& toasts_;
  bool busy_ = false;
};

}  // namespace vellora::cloud
