#pragma once

#include "app/core/stream.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

namespace vellora::shell {

// The 22 preference keys that follow the account from device to device, in the order the sync
// engine walks them.
const QStringList& syncedSettingKeys();
bool isSyncedSettingKey(QStringView key);

// What the settings need of the sync engine's adapter for settings (sync::SettingsSyncAdapter):
// it is told of every local change of a synced key (it stamps the change and queues it for the
// other devices), and it announces the keys it wrote from other devices. UI thread only.
class SettingsSyncAdapter {
 public:
  virtual ~SettingsSyncAdapter() = default;
  // Other keys are ignored.
  virtual QCoro::Task<> onLocalKeyChanged(QString key) = 0;
  virtual core::Stream<QString> keyChanges() const = 0;
};

// The settings store's one line to the sync engine. A long-lived service; the adapter must
// outlive it. UI thread only.
class SyncedSettingsHook {
 public:
  explicit SyncedSettingsHook(SettingsSyncAdapter& adapter) : adapter_(adapter) {}
  SyncedSettingsHook(const SyncedSettingsHook&) = delete;
  SyncedSettingsHook& operator=(const SyncedSettingsHook&) = delete;

  // Called after a synced key's stored text changed; forwards it to the adapter.
  QCoro::Task<> keyWritten(QString key);

 private:
  SettingsSyncAdapter& adapter_;
};

}  // namespace vellora::shell
