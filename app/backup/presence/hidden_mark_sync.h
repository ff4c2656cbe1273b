#pragma once

// Hidden marks between this device and the account's cloud catalog, both ways: local hides
// and shows become "hidden" entries keyed by content id, and the catalog's marks hide or show
// every local file of that content. The backup coordinator owns one, binds it with the account
// and feeds it the hidden keys and the uploader's snapshots (listen()). Collaborators are
// borrowed and must outlive it. UI thread only.

#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/database/catalog_store.h"
#include "app/views/data/feed.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellora::backup {

class HiddenMarkSync {
 public:
  HiddenMarkSync(database::CatalogStore& store, CatalogChangeUploader& uploader, MediaApi& api,
                 const core::Clock& clock)
      : store_(store), uploader_(uploader), api_(api), clock_(clock) {}
  ~HiddenMarkSync() { *alive_ = false; }
  HiddenMarkSync(const HiddenMarkSync&) = delete;
  HiddenMarkSync& operator=(const HiddenMarkSync&) = delete;

  // The account is bound from here on; the hidden keys as they are now are the ones already
  // in step with it.
  QCoro::Task<> bind(QString accountId);
  void unbind() { boundAccount_.reset(); }

  const std::optional<QString>& boundAccount() const { return boundAccount_; }
  const QSet<QString>& lastHiddenKeys() const { return lastHiddenKeys_; }
  bool applyingHidden() const { return applyingHidden_; }

  // The snapshot's hidden marks to the local hidden table. A snapshot that arrives while
  // another one is being applied is applied after it (the latest one only). Failures reach
  // the caller, with applyingHidden reset.
  QCoro::Task<> applyCloudHiddenMarks(CatalogSnapshot snapshot);
  // Local hidden changes to catalog entries; a failure to queue them is logged.
  QCoro::Task<> onHiddenKeysChanged(QSet<QString> keys);

  // Subscribes both listeners; a failure of either is logged and the listening goes on.
  std::vector<core::Subscription> listen(views::Feed<QSet<QString>> hiddenKeys,
                                         core::Stream<CatalogSnapshot> snapshots);

 private:
  QCoro::Task<> applyMarks(CatalogSnapshot snapshot);

  database::CatalogStore& store_;
  CatalogChangeUploader& uploader_;
  MediaApi& api_;
  const core::Clock& clock_;
  std::optional<QString> boundAccount_;
  QSet<QString> lastHiddenKeys_;
  bool applyingHidden_ = false;
  bool applyRunning_ = false;  // an apply is on its way; later snapshots wait for it
  std::optional<CatalogSnapshot> waitingSnapshot_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::backup
