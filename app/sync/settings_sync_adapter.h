#pragma once

// The sync engine's adapter for the entity "settings": the 22 synced preferences. Local writes
// (through SyncedSettingsHook) are stamped and queued in the outbox; values from other devices
// are written straight into the preference store, so they are not recorded again, and their
// keys are announced on keyChanges() for the app to reload. Per key, sync_meta keeps the stamp
// of the value held ("settings_hlc:"), its canonical JSON text ("settings_seen:") and the
// settings family's view of it ("family_hlc:", "family_dirty:").
//
// Before the engine attaches, written keys only wait (each once); attach records them. The
// preference store outlives it; after attach the context's clock, outbox and store too.
// UI thread only.

#include "app/core/stream.h"
#include "app/shell/preference_store.h"
#include "app/shell/synced_settings.h"
#include "app/sync/sync_adapter.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::sync {

inline constexpr QStringView kSettingsEntity = u"settings";

// The synced keys in their fixed order: the very list the settings repository announces.
const QStringList& syncedSettingsKeys();
// The first 32 lower-case hex digits of the SHA-256 of the key's UTF-8 bytes.
QString settingsRecordUid(const QString& key);

namespace settings_meta {
QString hlcKey(const QString& key);
QString seenKey(const QString& key);
QString familyHlcKey(const QString& key);
QString familyDirtyKey(const QString& key);
inline constexpr QStringView kAdopt = u"settings_adopt";
inline constexpr QStringView kAdoptReceived = u"settings_adopt_received";
}  // namespace settings_meta

class SettingsSyncAdapter final : public shell::SettingsSyncAdapter, public SyncAdapter {
 public:
  explicit SettingsSyncAdapter(shell::PreferenceStore& preferences);
  SettingsSyncAdapter(const SettingsSyncAdapter&) = delete;
  SettingsSyncAdapter& operator=(const SettingsSyncAdapter&) = delete;

  // In this app all three sets hold the 22 synced keys.
  const QStringList& syncedKeys() const { return syncedSettingsKeys(); }
  const QStringList& familyKeys() const { return syncedSettingsKeys(); }
  const QStringList& clearableKeys() const { return syncedSettingsKeys(); }
  bool isFamilyKey(const QString& key) const { return familyKeys().contains(key); }

  // --- local side
  QCoro::Task<> onLocalKeyChanged(QString key) override;
  core::Stream<QString> keyChanges() const override { return keyChanges_.stream(); }
  const QStringList& pendingKeys() const { return pending_; }
  bool isAttached() const { return context_.store != nullptr; }
  const SyncAdapterContext& context() const { return context_; }

  // Stamps the key's current value and queues it; with skipIfSeen nothing happens when the
  // value is the one last recorded or applied. Answers whether it recorded.
  QCoro::Task<bool> recordLocalChange(QString key, bool markFamily = false,
                                      bool skipIfSeen = false);
  QCoro::Task<std::optional<QString>> readValue(QString key);
  // End of the first cycle for an owner: unstamped local values are pushed, or, when the
  // previous owner left them or a remote value already arrived, kept with the zero stamp.
  QCoro::Task<> adoptLocalSettings(bool leftByOwner);

  // --- engine side
  QString entity() const override { return kSettingsEntity.toString(); }
  QCoro::Task<> attach(SyncAdapterContext context) override;
  QCoro::Task<std::optional<LocalSyncRecord>> readRecord(QString uid) override;
  QCoro::Task<> applyRemote(QString uid, bool deleted, QString hlc,
                            std::optional<kit::JsonObject> payload) override;
  QCoro::Task<QSet<QString>> localUids() override;
  // Local uids in key order, as the engine walks them.
  QCoro::Task<QStringList> localUidList();
  QCoro::Task<ParkingState> parkingState(SyncChange change) override;
  QCoro::Task<QStringList> clearLocal() override;
  std::optional<QString> keyForUid(const QString& uid) const;
  QCoro::Task<bool> isAdopting();

  // A remote value into the preference store: none removes it, a text is kept as it is, a
  // number without fraction becomes an integer text (3.0 -> "3"), anything else its JSON text.
  QCoro::Task<> writePreference(QString key, std::optional<kit::JsonValue> value);
  // The stored text a remote value becomes (none for a removal).
  static std::optional<QString> preferenceText(const std::optional<kit::JsonValue>& value);
  // canonicalJsonText of a held value: its JSON string, or null.
  static QString seenText(const std::optional<QString>& value);
  // Announces a key written from elsewhere.
  void announce(const QString& key) { keyChanges_.publish(key); }

 private:
  QCoro::Task<std::optional<QString>> meta(QString key);
  QCoro::Task<> setMeta(QString key, std::optional<QString> value);

  shell::PreferenceStore& preferences_;
  QStringList pending_;
  SyncAdapterContext context_;
  core::Publisher<QString> keyChanges_;
};

}  // namespace vellora::sync
