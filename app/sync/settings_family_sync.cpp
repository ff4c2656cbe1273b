/*
 * Shares a chosen set of settings between apps of one family over a service log of their own. A
 * round in sync() first reads what others wrote, by pull from the stored cursor or by snapshot,
 * then pushes the keys that changed here. For each key the store holds the stamp of the device's
 * own value, the stamp last known for the family and a dirty mark; comparing the two stamps
 * decides both what is taken over and what is sent. Reading comes before pushing, so that a newer
 * family value clears the mark and is not overwritten.
 */
#include "app/sync/settings_family_sync.h"

#include "app/core/log.h"
#include "app/sync/cloud_exceptions.h"
#include "app/sync/hlc_timestamp.h"
#include "app/sync/sync_requests.h"

#include <QRandomGenerator>
#include <QSet>

#include <array>
#include <utility>

namespace vellora::sync {

namespace {

// 16 random bytes as 32 hex digits, drawn anew for the push of each round.
QString familyBatchId() {
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                         static_cast<qsizetype>(sizeof(words)));
  return QString::fromLatin1(bytes.toHex());
}

// The pointer leads into the payload, so it is valid only while that payload lives unchanged.
const kit::JsonValue* familyPayloadMember(const std::optional<kit::JsonObject>& payload,
                                          QStringView name) {
  if (!payload) return nullptr;
  for (const auto& member : payload->members()) {
    if (member.first == name) return &member.second;
  }
  return nullptr;
}

// Missing and unreadable text give the same fallback. For the cursor that is 0, which reads the
// log from its start.
qint64 familyDecimal(const std::optional<QString>& text, qint64 fallback) {
  if (!text) return fallback;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? value : fallback;
}

const QString kFamilyCursorKey = QStringLiteral("family_cursor");
const QString kFamilySchemaKey = QStringLiteral("family_schema");

}  // namespace

SettingsFamilySync::SettingsFamilySync(SettingsSyncAdapter& adapter, SyncStore& store,
                                       cloud::AuthorizedCaller& caller, HybridLogicalClock& clock,
                                       std::function<QString()> deviceId)
    : adapter_(adapter),
      store_(store),
      caller_(caller),
      clock_(clock),
      deviceId_(std::move(deviceId)) {}

QCoro::Task<std::optional<QString>> SettingsFamilySync::meta(QString key) {
  auto reading = store_.getMeta(std::move(key));
  co_return co_await reading;
}

QCoro::Task<> SettingsFamilySync::setMeta(QString key, std::optional<QString> value) {
  auto writing = store_.setMeta(std::move(key), std::move(value));
  co_await writing;
}

QCoro::Task<> SettingsFamilySync::noteSchema(qint64 maxSchemaVersion) {
  auto writing = setMeta(kFamilySchemaKey, QString::number(maxSchemaVersion));
  co_await writing;
}

QCoro::Task<bool> SettingsFamilySync::needsFamily() {
  if (adapter_.familyKeys().isEmpty()) co_return false;
  auto reading = meta(kFamilySchemaKey);
  // Once noteSchema() has stored a version above kSupportedSchema, rounds stop here before any
  // request. The note stays in the store, so they start again when the app itself supports that
  // version.
  co_return familyDecimal(co_await reading, 0) <= kSupportedSchema;
}

QCoro::Task<bool> SettingsFamilySync::hasFamilyCursor() {
  auto reading = meta(kFamilyCursorKey);
  co_return (co_await reading).has_value();
}

QCoro::Task<> SettingsFamilySync::sync() {
  auto needed = needsFamily();
  if (!co_await needed) co_return;

  auto cursorText = meta(kFamilyCursorKey);
  const std::optional<QString> stored = co_await cursorText;
  FamilyReadResult read;
  bool expired = false;
  if (!stored) {
    auto snapshot = familySnapshot();
    read = co_await snapshot;
  } else {
    try {
      auto pulling = familyPull(familyDecimal(stored, 0));
      read = co_await pulling;
    } catch (const SyncApiException& error) {
      // 410 means that the service can no longer continue from this cursor, so the state is read
      // afresh. Other errors end the round.
      if (error.status() != 410) throw;
      // A co_await is not allowed inside a catch block, so the handler leaves a flag and the
      // snapshot is read after it.
      expired = true;
    }
    if (expired) {
      auto snapshot = familySnapshot();
      read = co_await snapshot;
    }
  }
  // -1 marks a read that met a newer schema. The stored cursor stays as it was and nothing is
  // pushed.
  if (read.cursor == -1) co_return;
  const qint64 cursor = read.cursor;
  // Stored after the changes were applied. If the round breaks off in between, the next one reads
  // the same changes again, and their stamps, no longer newer than the family's, make them skip.
  auto keeping = setMeta(kFamilyCursorKey, QString::number(cursor));
  co_await keeping;

  auto dirty = dirtyFamilyKeys();
  const std::vector<FamilySettingItem> items = co_await dirty;
  if (items.empty()) co_return;

  PushRequest request{familyBatchId(), cursor, {}};
  for (const FamilySettingItem& item : items) {
    SyncChange change;
    change.entity = kSettingsEntity.toString();
    change.uid = settingsRecordUid(item.key);
    change.hlc = item.hlc;
    change.deleted = !item.value.has_value();
    change.schemaVersion = kSyncSchemaVersion;
    if (item.value) {
      change.payload = kit::JsonObject{{QStringLiteral("key"), item.key},
                                       {QStringLiteral("value"), *item.value}};
    }
    request.changes.push_back(std::move(change));
  }
  auto pushing = pushSyncChanges(caller_, kFamilyAppKey.toString(), std::move(request));
  const PushResult result = co_await pushing;
  // Reached only after the push succeeded. When it throws, the marks stay and the next round sends
  // the keys again.
  for (const FamilySettingItem& item : items) {
    auto clearing = clearFamilyDirty(item);
    co_await clearing;
  }
  // Only when the family's own push follows the cursor directly may the cursor skip it;
  // otherwise the next pull brings this device's records back, and they are skipped there.
  if (!result.replayed && result.firstSeq == cursor + 1) {
    auto moving = setMeta(kFamilyCursorKey, QString::number(result.acceptedUntilSeq));
    co_await moving;
  }
  if (result.maxSchemaVersion > kSupportedSchema) {
    auto noting = noteSchema(result.maxSchemaVersion);
    co_await noting;
  }
}

QCoro::Task<FamilyReadResult> SettingsFamilySync::familyPull(qint64 since) {
  FamilyReadResult result;
  const QString self = deviceId_ ? deviceId_() : QString();
  while (true) {
    auto pulling = pullSyncChanges(caller_, kFamilyAppKey.toString(), since);
    const PullPage page = co_await pulling;
    // Checked before the page is applied, so no change from a page with a newer schema is written.
    // Pages before it stay applied.
    if (page.maxSchemaVersion > kSupportedSchema) {
      auto noting = noteSchema(page.maxSchemaVersion);
      co_await noting;
      co_return FamilyReadResult{-1, result.received, result.changed};
    }
    // One transaction for each page, so the stamps, marks and values of its changes are written
    // together or not at all.
    auto applying = store_.transaction([&]() -> QCoro::Task<> {
      for (const PulledChange& pulled : page.changes) {
        // This device's own pushes come back in the log; their values are here already.
        if (pulled.deviceId == self) continue;
        ++result.received;
        auto one = applyFamilyChange(pulled.change);
        if (co_await one) ++result.changed;
      }
    });
    co_await applying;
    // A cursor that does not advance ends the loop even if the service reports more, since the
    // same request would repeat for ever.
    if (!page.hasMore || since >= page.nextCursor) {
      result.cursor = page.nextCursor;
      co_return result;
    }
    since = page.nextCursor;
  }
}

QCoro::Task<FamilyReadResult> SettingsFamilySync::familySnapshot() {
  FamilyReadResult result;
  std::optional<QString> after;
  // Every page position of this run: a service that hands out one again is going round in
  // circles, and the run ends rather than hold the round for ever.
  QSet<QString> visited;
  bool first = true;
  while (true) {
    auto fetching = fetchSyncSnapshot(caller_, kFamilyAppKey.toString(), after);
    const SnapshotPage page = co_await fetching;
    if (page.maxSchemaVersion > kSupportedSchema) {
      auto noting = noteSchema(page.maxSchemaVersion);
      co_await noting;
      co_return FamilyReadResult{-1, result.received, result.changed};
    }
    // The cursor of the first page is the one that counts: a change made while later pages are
    // read lies after it, and the next pull brings it.
    if (first) result.cursor = page.cursor;
    first = false;
    auto applying = store_.transaction([&]() -> QCoro::Task<> {
      for (const SyncChange& change : page.state) {
        ++result.received;
        auto one = applyFamilyChange(change);
        if (co_await one) ++result.changed;
      }
    });
    co_await applying;
    if (!page.hasMore || !page.nextAfter || page.nextAfter == after) co_return result;
    if (visited.contains(*page.nextAfter)) {
      core::logLine(u"sync", QStringLiteral("família: o instantâneo voltou a uma página já lida; "
                                            "leitura terminada"));
      co_return result;
    }
    visited.insert(*page.nextAfter);
    after = page.nextAfter;
  }
}

QCoro::Task<std::vector<FamilySettingItem>> SettingsFamilySync::dirtyFamilyKeys() {
  std::vector<FamilySettingItem> items;
  if (!adapter_.isAttached()) co_return items;
  const QString zero = HlcTimestamp::zero().toText();
  for (const QString& key : adapter_.familyKeys()) {
    auto own = meta(settings_meta::hlcKey(key));
    const std::optional<QString> sh = co_await own;
    auto family = meta(settings_meta::familyHlcKey(key));
    const std::optional<QString> fh = co_await family;
    auto mark = meta(settings_meta::familyDirtyKey(key));
    const bool dirty = co_await mark == QStringLiteral("1");
    // A zero stamp marks a value that was not written here, so it gives no reason to push.
    const bool stamped = sh && *sh != zero;
    // Catches a local change without any mark: an own stamp above the family's, or no family stamp
    // at all, is enough.
    const bool newer = stamped && (!fh || *sh > *fh);
    if (!dirty && !newer) continue;
    // A dirty key goes out under the stamp its value holds now. They differ only after a clock
    // correction re-stamped the value back in time; the stamp noted before it ran ahead of the
    // service, which refuses it until real time catches up.
    const bool pushOwnStamp = newer || (dirty && stamped && fh && *sh != *fh);
    // A dirty key whose two stamps agree is a push that did not get through; it goes out again
    // under the same stamp.
    const std::optional<QString> hlc = pushOwnStamp ? sh : fh;
    if (!hlc) continue;
    if (pushOwnStamp) {
      // Stamp and mark are stored before the push. clearFamilyDirty() compares against this stamp
      // afterwards, and the mark brings the key back next round if the push fails.
      auto stamping = setMeta(settings_meta::familyHlcKey(key), *sh);
      co_await stamping;
      auto marking = setMeta(settings_meta::familyDirtyKey(key), QStringLiteral("1"));
      co_await marking;
    }
    auto reading = adapter_.readValue(key);
    std::optional<QString> value = co_await reading;
    items.push_back({key, *hlc, std::move(value)});
  }
  co_return items;
}

QCoro::Task<> SettingsFamilySync::clearFamilyDirty(FamilySettingItem item) {
  auto family = meta(settings_meta::familyHlcKey(item.key));
  // A newer local change made meanwhile keeps its mark.
  if (co_await family != item.hlc) co_return;
  auto clearing = setMeta(settings_meta::familyDirtyKey(item.key), std::nullopt);
  co_await clearing;
}

std::optional<QString> SettingsFamilySync::keyForUid(const QString& uid) const {
  for (const QString& key : adapter_.familyKeys()) {
    // The uid cannot be turned back into a key, so the uid of each family key is worked out and
    // compared. No match means that the key is not part of this family.
    if (settingsRecordUid(key) == uid) return key;
  }
  return std::nullopt;
}

QCoro::Task<bool> SettingsFamilySync::applyFamilyChange(SyncChange change) {
  // Done for every change, also those dropped below, so that the next local stamp orders above it.
  clock_.receive(change.hlc);
  if (change.entity != kSettingsEntity) co_return false;
  std::optional<QString> key;
  if (const kit::JsonValue* named = familyPayloadMember(change.payload, u"key")) {
    if (const auto* text = std::get_if<QString>(&named->data())) key = *text;
  }
  // A removal may come without a payload; then the uid is all there is to find the key by.
  if (!key) key = keyForUid(change.uid);
  if (!key) co_return false;
  // The key named in the payload must belong to the record's uid, or one record could write the
  // setting of another.
  if (settingsRecordUid(*key) != change.uid) co_return false;
  std::optional<kit::JsonValue> value;
  if (!change.deleted) {
    if (const kit::JsonValue* held = familyPayloadMember(change.payload, u"value")) value = *held;
  }
  auto applying = applyFamilyValue(*key, change.hlc, std::move(value));
  co_return co_await applying;
}

QCoro::Task<bool> SettingsFamilySync::applyFamilyValue(QString key, QString hlc,
                                                       std::optional<kit::JsonValue> value) {
  if (!adapter_.isAttached() || !adapter_.isFamilyKey(key)) co_return false;
  auto family = meta(settings_meta::familyHlcKey(key));
  const std::optional<QString> fh = co_await family;
  // An equal stamp is a repeat and is skipped, which makes reading the same page twice harmless.
  if (fh && !(hlc > *fh)) co_return false;
  auto stamping = setMeta(settings_meta::familyHlcKey(key), hlc);
  co_await stamping;
  // Clearing the mark loses no local change: when the own stamp is above the family stamp just
  // stored, dirtyFamilyKeys() finds the key by comparing the two.
  auto unmarking = setMeta(settings_meta::familyDirtyKey(key), std::nullopt);
  co_await unmarking;

  auto own = meta(settings_meta::hlcKey(key));
  const std::optional<QString> sh = co_await own;
  // The family is older than this device's own value: the next round pushes the local one.
  if (sh && !(hlc > *sh)) co_return false;
  auto writing = adapter_.writePreference(key, value);
  co_await writing;
  // Own and family stamp are now equal, so the next round does not send the value back to where it
  // came from.
  auto ownStamp = setMeta(settings_meta::hlcKey(key), hlc);
  co_await ownStamp;
  auto seeing = setMeta(settings_meta::seenKey(key),
                        SettingsSyncAdapter::seenText(SettingsSyncAdapter::preferenceText(value)));
  co_await seeing;
  // Comes last, when the value and its stamps are written.
  adapter_.announce(key);
  co_return true;
}

}  // namespace vellora::sync
