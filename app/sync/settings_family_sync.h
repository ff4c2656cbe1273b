#pragma once

// The account-wide settings family (app key "tessaran"): the synced settings also travel
// through this channel, which every app of the account shares. One round pulls (or, without a
// cursor, snapshots) the family's records and applies those newer than what this device holds,
// then pushes the keys this device changed since the family last had them. Each page applies in
// one transaction of the sync store; "family_cursor" moves only with a page that committed.
//
// The engine decides when a round runs and what to do with its failures. The adapter, store,
// caller and clock outlive it. UI thread only.

#include "app/cloud/account/authorized_caller.h"
#include "app/core/value.h"
#include "app/sync/hybrid_logical_clock.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_store.h"
#include "app/sync/sync_wire.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace vellora::sync {

struct FamilySettingItem {
  QString key;
  QString hlc;
  std::optional<QString> value;

  auto fields() const { return std::tie(key, hlc, value); }
  VELLORA_VALUE(FamilySettingItem)
};

// Where a pull or snapshot run ended: the family cursor (-1: the family's schema is too new
// for this app), how many records came from elsewhere and how many changed a setting here.
struct FamilyReadResult {
  qint64 cursor = 0;
  int received = 0;
  int changed = 0;
};

class SettingsFamilySync {
 public:
  static constexpr qint64 kSupportedSchema = 1;

  SettingsFamilySync(SettingsSyncAdapter& adapter, SyncStore& store,
                     cloud::AuthorizedCaller& caller, HybridLogicalClock& clock,
                     std::function<QString()> deviceId);

  QCoro::Task<bool> needsFamily();
  QCoro::Task<bool> hasFamilyCursor();
  // One round; failures of the calls and of the store reach the caller.
  QCoro::Task<> sync();

  QCoro::Task<FamilyReadResult> familyPull(qint64 since);
  QCoro::Task<FamilyReadResult> familySnapshot();
  QCoro::Task<std::vector<FamilySettingItem>> dirtyFamilyKeys();
  QCoro::Task<> clearFamilyDirty(FamilySettingItem item);
  QCoro::Task<bool> applyFamilyChange(SyncChange change);
  QCoro::Task<bool> applyFamilyValue(QString key, QString hlc, std::optional<kit::JsonValue> value);
  std::optional<QString> keyForUid(const QString& uid) const;

 private:
  QCoro::Task<std::optional<QString>> meta(QString key);
  QCoro::Task<> setMeta(QString key, std::optional<QString> value);
  QCoro::Task<> noteSchema(qint64 maxSchemaVersion);

  SettingsSyncAdapter& adapter_;
  SyncStore& store_;
  cloud::AuthorizedCaller& caller_;
  HybridLogicalClock& clock_;
  std::function<QString()> deviceId_;
};

}  // namespace vellora::sync
