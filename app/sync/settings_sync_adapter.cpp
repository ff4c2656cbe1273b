/*
 * Moves the synced preferences between this device and the sync engine in both directions. A local
 * write goes from onLocalKeyChanged to recordLocalChange, which stamps the value and queues its
 * uid; writes made before attach wait in pending_. A remote value goes through applyRemote into
 * the preference store together with its stamp and seen text, so a later local notification of the
 * same value records nothing. readRecord combines value and stamp into the record the engine
 * handles, and adoptLocalSettings settles the values that have no stamp yet.
 */
#include "app/sync/settings_sync_adapter.h"

#include "app/sync/canonical_json.h"
#include "app/sync/hlc_timestamp.h"
#include "app/sync/hybrid_logical_clock.h"
#include "app/sync/sync_outbox.h"
#include "app/sync/sync_store.h"

#include <QCryptographicHash>

#include <cmath>
#include <utility>

namespace vellora::sync {

namespace {

// A missing "value" member gives none, while a JSON null comes back as a held null. preferenceText
// turns both into a removal.
std::optional<kit::JsonValue> settingsPayloadValue(const kit::JsonObject& payload) {
  for (const auto& [name, value] : payload.members()) {
    if (name == u"value") return value;
  }
  return std::nullopt;
}

kit::JsonObject settingsPayloadOf(const QString& key, const QString& value) {
  return kit::JsonObject{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
}

}  // namespace

const QStringList& syncedSettingsKeys() {
  return shell::syncedSettingKeys();
}

// The hash cannot be turned back into a key, so keyForUid finds the key by hashing the synced keys
// again. A different formula would no longer match uids that are already stored or sent.
QString settingsRecordUid(const QString& key) {
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toHex().left(32));
}

namespace settings_meta {
QString hlcKey(const QString& key) {
  return QStringLiteral("settings_hlc:") + key;
}
QString seenKey(const QString& key) {
  return QStringLiteral("settings_seen:") + key;
}
QString familyHlcKey(const QString& key) {
  return QStringLiteral("family_hlc:") + key;
}
QString familyDirtyKey(const QString& key) {
  return QStringLiteral("family_dirty:") + key;
}
}  // namespace settings_meta

SettingsSyncAdapter::SettingsSyncAdapter(shell::PreferenceStore& preferences)
    : preferences_(preferences) {}

// Before attach there is no store: reads answer none and setMeta drops its write, so a caller that
// must not lose a stamp checks isAttached() first.
QCoro::Task<std::optional<QString>> SettingsSyncAdapter::meta(QString key) {
  if (!isAttached()) co_return std::nullopt;
  auto reading = context_.store->getMeta(std::move(key));
  co_return co_await reading;
}

QCoro::Task<> SettingsSyncAdapter::setMeta(QString key, std::optional<QString> value) {
  if (!isAttached()) co_return;
  auto writing = context_.store->setMeta(std::move(key), std::move(value));
  co_await writing;
}

// An absent value gives the text null, which differs from having no seen entry at all. A recorded
// removal can thus be told from a key that was never recorded.
QString SettingsSyncAdapter::seenText(const std::optional<QString>& value) {
  return value ? canonicalJsonText(kit::JsonValue(*value)) : canonicalJsonText(kit::JsonValue());
}

QCoro::Task<std::optional<QString>> SettingsSyncAdapter::readValue(QString key) {
  auto reading = preferences_.getString(std::move(key));
  co_return co_await reading;
}

QCoro::Task<> SettingsSyncAdapter::onLocalKeyChanged(QString key) {
  if (!shell::isSyncedSettingKey(key)) co_return;
  if (!isAttached()) {
    if (!pending_.contains(key)) pending_ << key;
    co_return;
  }
  auto recording = recordLocalChange(key, true, true);
  co_await recording;
}

// The context is set before the loop because recordLocalChange needs an attached store; without it
// the key would be taken off the list unrecorded.
QCoro::Task<> SettingsSyncAdapter::attach(SyncAdapterContext context) {
  context_ = context;
  // A key leaves the list once recorded, so a failure keeps it for the next attach.
  while (!pending_.isEmpty()) {
    const QString key = pending_.first();
    auto recording = recordLocalChange(key, true, true);
    co_await recording;
    pending_.removeOne(key);
  }
}

// The value itself is not queued: the outbox gets the entity and uid, and readRecord supplies the
// value that is current when it is asked. Answers false when the key had to wait or its value was
// already seen.
QCoro::Task<bool> SettingsSyncAdapter::recordLocalChange(QString key, bool markFamily,
                                                         bool skipIfSeen) {
  if (!isAttached()) {
    if (!pending_.contains(key)) pending_ << key;
    co_return false;
  }
  auto reading = readValue(key);
  const QString seen = seenText(co_await reading);
  // If applyRemote stored dark, the seen text is "dark" with its JSON quotes. A notification for
  // that key reads dark again, gets the same text and stops here, so the remote value is not sent
  // back as a new change.
  if (skipIfSeen) {
    auto last = meta(settings_meta::seenKey(key));
    if (co_await last == seen) co_return false;
  }
  const QString hlc = context_.clock->nowText();
  auto stamping = setMeta(settings_meta::hlcKey(key), hlc);
  co_await stamping;
  auto seeing = setMeta(settings_meta::seenKey(key), seen);
  co_await seeing;
  // The family gets the same stamp as the record, so both channels rank this change alike.
  if (markFamily && isFamilyKey(key)) {
    auto family = setMeta(settings_meta::familyHlcKey(key), hlc);
    co_await family;
    auto dirty = setMeta(settings_meta::familyDirtyKey(key), QStringLiteral("1"));
    co_await dirty;
  }
  // Queued last, so that the new stamp is already stored when something reacts to the outbox entry
  // and reads the record.
  auto queued = context_.outbox->enqueue(entity(), settingsRecordUid(key));
  co_await queued;
  co_return true;
}

std::optional<QString> SettingsSyncAdapter::keyForUid(const QString& uid) const {
  for (const QString& key : syncedKeys()) {
    if (settingsRecordUid(key) == uid) return key;
  }
  return std::nullopt;
}

// While this holds, readRecord hides unstamped values and applyRemote notes that a remote value
// arrived.
QCoro::Task<bool> SettingsSyncAdapter::isAdopting() {
  if (!isAttached()) co_return false;
  auto reading = meta(settings_meta::kAdopt.toString());
  co_return co_await reading == QStringLiteral("1");
}

// A stamp without a value is a removal; a value without a stamp is stamped on first reading,
// unless adoption is still pending. With neither, or with an unknown uid, there is no record.
QCoro::Task<std::optional<LocalSyncRecord>> SettingsSyncAdapter::readRecord(QString uid) {
  const std::optional<QString> key = keyForUid(uid);
  if (!key) co_return std::nullopt;
  auto stamp = meta(settings_meta::hlcKey(*key));
  const std::optional<QString> hlc = co_await stamp;
  auto reading = readValue(*key);
  const std::optional<QString> value = co_await reading;
  if (hlc) {
    LocalSyncRecord record{*hlc, !value.has_value(), std::nullopt};
    if (value) record.payload = settingsPayloadOf(*key, *value);
    co_return record;
  }
  if (!value) co_return std::nullopt;
  auto adopting = isAdopting();
  // Until adoption decides, an unstamped value is not offered to anyone.
  if (co_await adopting) co_return std::nullopt;
  const QString fresh = isAttached() ? context_.clock->nowText() : HlcTimestamp::zero().toText();
  // Saving the fresh stamp makes the next read answer the same one; otherwise an unchanged value
  // would look newer each time. Unattached, the zero stamp is used and nothing is saved.
  if (isAttached()) {
    auto stamping = setMeta(settings_meta::hlcKey(*key), fresh);
    co_await stamping;
    auto seeing = setMeta(settings_meta::seenKey(*key), seenText(value));
    co_await seeing;
  }
  co_return LocalSyncRecord{fresh, false, settingsPayloadOf(*key, *value)};
}

std::optional<QString> SettingsSyncAdapter::preferenceText(
    const std::optional<kit::JsonValue>& value) {
  if (!value) return std::nullopt;
  return std::visit(
      [&](const auto& held) -> std::optional<QString> {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, QString>) {
          return held;
        } else if constexpr (std::is_same_v<T, double>) {
          // 3.0 becomes "3", while 2.5 goes through encodeJson. The finite test and the bound come
          // before the cast: they keep it inside qint64 and below 2^53, up to which a double holds
          // every integer exactly.
          double whole = 0;
          if (std::isfinite(held) && std::modf(held, &whole) == 0.0 && std::fabs(whole) < 9.0e15) {
            return QString::number(static_cast<qint64>(whole));
          }
          return kit::encodeJson(*value);
        } else {
          return kit::encodeJson(*value);
        }
      },
      value->data());
}

QCoro::Task<> SettingsSyncAdapter::writePreference(QString key,
                                                   std::optional<kit::JsonValue> value) {
  const std::optional<QString> text = preferenceText(value);
  if (text) {
    auto writing = preferences_.setString(key, *text);
    co_await writing;
  } else {
    auto removing = preferences_.removePreference(key);
    co_await removing;
  }
}

// An unknown uid is ignored. For a known key the value is written first, then its stamp and seen
// text, and the key is announced last, when all three are in place.
QCoro::Task<> SettingsSyncAdapter::applyRemote(QString uid, bool deleted, QString hlc,
                                               std::optional<kit::JsonObject> payload) {
  const std::optional<QString> key = keyForUid(uid);
  if (!key) co_return;
  // Stays empty for a removal, and also when the payload is missing or has no "value" member;
  // writePreference then removes the preference.
  std::optional<kit::JsonValue> value;
  if (!deleted && payload) value = settingsPayloadValue(*payload);
  // adoptLocalSettings reads this flag at the end of the first cycle and then keeps unstamped
  // local values instead of pushing them.
  auto adopting = isAdopting();
  if (co_await adopting) {
    auto received = setMeta(settings_meta::kAdoptReceived.toString(), QStringLiteral("1"));
    co_await received;
  }
  auto writing = writePreference(*key, value);
  co_await writing;
  if (isAttached()) {
    auto stamping = setMeta(settings_meta::hlcKey(*key), hlc);
    co_await stamping;
    // The seen text is built from the stored form, not the remote one. A remote 3.0 is stored as
    // "3" and must be seen as the string "3", because recordLocalChange compares with what
    // readValue returns.
    auto seeing = setMeta(settings_meta::seenKey(*key), seenText(preferenceText(value)));
    co_await seeing;
  }
  announce(*key);
}

QCoro::Task<QStringList> SettingsSyncAdapter::localUidList() {
  QStringList uids;
  for (const QString& key : syncedKeys()) {
    auto reading = readValue(key);
    if (co_await reading) uids << settingsRecordUid(key);
  }
  co_return uids;
}

QCoro::Task<QSet<QString>> SettingsSyncAdapter::localUids() {
  auto listing = localUidList();
  const QStringList uids = co_await listing;
  co_return QSet<QString>(uids.begin(), uids.end());
}

// A setting depends on no other record, so its changes are applied at once and never parked.
QCoro::Task<ParkingState> SettingsSyncAdapter::parkingState(SyncChange) {
  co_return ParkingState{};
}

QCoro::Task<QStringList> SettingsSyncAdapter::clearLocal() {
  QStringList cleared;
  for (const QString& key : clearableKeys()) {
    auto reading = readValue(key);
    if (!co_await reading) continue;
    auto removing = preferences_.removePreference(key);
    co_await removing;
    // Without this, writing the same value again after the wipe would match the old seen text and
    // not be recorded.
    auto forgetting = setMeta(settings_meta::seenKey(key), std::nullopt);
    co_await forgetting;
    cleared << key;
    announce(key);
  }
  co_return cleared;
}

// Settles each unstamped value at the end of adoption. Stamped keys are skipped, because a local
// record or a remote value has already decided them; keys without a value have nothing to adopt.
QCoro::Task<> SettingsSyncAdapter::adoptLocalSettings(bool leftByOwner) {
  if (!isAttached()) co_return;
  auto receivedFlag = meta(settings_meta::kAdoptReceived.toString());
  const bool received = co_await receivedFlag == QStringLiteral("1");
  for (const QString& key : syncedKeys()) {
    auto stamp = meta(settings_meta::hlcKey(key));
    if (co_await stamp) continue;
    auto reading = readValue(key);
    const std::optional<QString> value = co_await reading;
    if (!value) continue;
    if (leftByOwner || received) {
      // Kept, not pushed: any value another device stamped wins over it.
      auto stamping = setMeta(settings_meta::hlcKey(key), HlcTimestamp::zero().toText());
      co_await stamping;
      auto seeing = setMeta(settings_meta::seenKey(key), seenText(value));
      co_await seeing;
    } else {
      // The default arguments apply here: the value is queued even if its seen text matches, and
      // it is not marked dirty for the family.
      auto recording = recordLocalChange(key);
      co_await recording;
    }
  }
}

}  // namespace vellora::sync
