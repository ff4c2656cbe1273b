#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace vellora::views {

// What the selection commands ask of the cloud trash service: whether its catalog uploader
// is bound to an account, marking cloud records trashed, and the hidden marks of cloud
// items (both keyed by content id). The backup engine's service answers for it once it is
// built; until then the app has UnboundCloudTrashMarks. UI thread only.
class CloudTrashMarks {
 public:
  virtual ~CloudTrashMarks() = default;
  virtual bool isBound() const = 0;
  // Marks the present, untrashed records of those content ids trashed now; whether a change
  // was sent. False while unbound or without content ids.
  virtual QCoro::Task<bool> markTrashed(QStringList contentIds) = 0;
  // Puts ("hidden") or deletes the hidden mark of each content id whose mark differs; answers
  // how many changed, 0 while unbound.
  virtual QCoro::Task<qint64> setHiddenMarks(QStringList contentIds, bool hidden) = 0;
};

// The cloud of an app without an account binding: nothing is bound, nothing changes.
class UnboundCloudTrashMarks final : public CloudTrashMarks {
 public:
  bool isBound() const override { return false; }
  QCoro::Task<bool> markTrashed(QStringList) override { co_return false; }
  QCoro::Task<qint64> setHiddenMarks(QStringList, bool) override { co_return 0; }
};

}  // namespace vellora::views
