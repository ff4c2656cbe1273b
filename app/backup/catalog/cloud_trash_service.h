#pragma once

// The cloud-trash writes of the selection commands over the catalog uploader: records marked
// trashed by the user, sent as trash requests of at most 500 content ids. UI thread only.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/views/actions/cloud_trash_marks.h"

namespace vellora::backup {

class CloudTrashService final : public views::CloudTrashMarks {
 public:
  CloudTrashService(CatalogChangeUploader& uploader, MediaApi& api, const core::Clock& clock)
      : uploader_(uploader), api_(api), clock_(clock) {}

  bool isBound() const override { return uploader_.boundAccount().has_value(); }
  // True when every request was sent.
  QCoro::Task<bool> markTrashed(QStringList contentIds) override;
  // The hidden-mark sync is not wired yet: nothing changes.
  QCoro::Task<qint64> setHiddenMarks(QStringList, bool) override { co_return 0; }

 private:
  CatalogChangeUploader& uploader_;
  MediaApi& api_;
  const core::Clock& clock_;
};

}  // namespace vellora::backup
