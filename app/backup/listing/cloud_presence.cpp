/*
 * An item is looked up in the current catalog snapshot first, and a usable record there settles
 * the answer, with a device name added for cloud-only items. Otherwise the answer comes from the
 * backup queue and the settings. Device names pass through a cache that deviceNames fills and
 * otherDeviceName reads. Since the resolver may be destroyed while a coroutine waits, each one
 * that needs members after an await checks a weak pointer to alive_ first.
 */
#include "app/backup/listing/cloud_presence.h"

#include "app/core/ui_thread.h"

#include <exception>
#include <utility>

namespace vellora::backup {

using library::MediaOrigin;

CloudPresenceResolver::CloudPresenceResolver(CloudPresenceSources sources,
                                             database::CatalogStore& store,
                                             BackupSettingsStore& settings,
                                             const core::Clock& clock)
    : sources_(std::move(sources)), store_(store), settings_(settings), clock_(clock) {}

QCoro::Task<views::MediaCloudState> CloudPresenceResolver::resolveCloudPresence(
    library::MediaEntry item) {
  core::assertUiThread("CloudPresenceResolver::resolveCloudPresence");
  // Taken before the first await, while the resolver surely exists; it expires together with
  // alive_.
  const std::weak_ptr<bool> alive = alive_;
  const std::optional<QString> contentId = item.contentId();
  const bool cloudOnly = item.origin() == MediaOrigin::cloud;
  if (contentId) {
    const CatalogSnapshot snapshot = sources_.snapshot();
    const auto found = snapshot.media().constFind(*contentId);
    // A trashed record still describes a cloud-only item, but for a local item it counts as
    // absent, so that item goes on to its queue record below.
    if (found != snapshot.media().cend() && !found->deleted && found->media &&
        (!found->media->trashedAt || cloudOnly)) {
      views::MediaCloudState state;
      state.location = cloudOnly ? MediaOrigin::cloud : item.origin();
      state.since = views::dateTimeOfHlc(found->hlc);
      if (cloudOnly) {
        auto naming = otherDeviceName(found->presence);
        const std::optional<QString> name = co_await std::move(naming);
        state.deviceName = name;
      }
      co_return state;
    }
  }

  views::MediaCloudState state;
  state.location = MediaOrigin::device;
  // Cloud-only items skip the queue and get just the backup switch.
  if (!cloudOnly) {
    auto loading = loadQueueItem(store_, item.key());
    const std::optional<BackupQueueItem> record = co_await std::move(loading);
    // settings_ and sources_ are members, so nothing below may run once the resolver is gone; the
    // caller gets the state as filled so far.
    if (alive.expired()) co_return state;
    if (record) {
      state.queueRecord =
          views::BackupQueueRecord{record->state, record->reason, record->contentId};
    }
  }
  auto reading = settings_.read(sources_.boundAccount());
  const BackupSettings settings = co_await std::move(reading);
  state.backupOn = settings.enabled;
  co_return state;
}

QCoro::Task<std::optional<QString>> CloudPresenceResolver::otherDeviceName(
    database::PresenceMap presence) {
  const std::weak_ptr<bool> alive = alive_;
  try {
    auto asking = sources_.currentDeviceId();
    const QString self = co_await std::move(asking);
    if (alive.expired()) co_return std::nullopt;
    QStringList holders;
    for (const auto& [device, mark] : presence) {
      // This device and marks without a copy do not count as the other holder.
      if (mark.has && device != self) holders.append(device);
    }
    // Without another holder there is nothing to name, which spares fetching the device list.
    if (holders.isEmpty()) co_return std::nullopt;
    auto naming = deviceNames();
    const QHash<QString, QString> names = co_await std::move(naming);
    // A holder that is unlisted or has an empty name is passed over: with holders A (unnamed) and
    // B ("Laptop"), the answer is "Laptop".
    for (const QString& holder : holders) {
      const QString name = names.value(holder);
      if (!name.isEmpty()) {
        const std::optional<QString> named = name;
        co_return named;
      }
    }
  } catch (const std::exception&) {
    // Where the other copy came from is a nicety: without the list, no name.
  }
  co_return std::nullopt;
}

QCoro::Task<QHash<QString, QString>> CloudPresenceResolver::deviceNames() {
  const std::weak_ptr<bool> alive = alive_;
  // Read before the request, so the names' age counts from its start: a fetch that takes 5 seconds
  // leaves 595 seconds of use. At exactly 600000 ms the list is fetched again. If the fetch
  // throws, the cache and its time stay as they were and the next call tries again.
  const qint64 now = clock_.now().toMSecsSinceEpoch();
  if (namesFetchedAt_ && now - *namesFetchedAt_ < kDeviceNamesLifetimeMs) co_return names_;
  auto fetching = sources_.fetchDevices();
  const QList<cloud::AccountDevice> devices = co_await std::move(fetching);
  QHash<QString, QString> names;
  for (const cloud::AccountDevice& device : devices) names.insert(device.id, device.name);
  // Only the cache needs the resolver; the local copy can be returned either way.
  if (!alive.expired()) {
    names_ = names;
    namesFetchedAt_ = now;
  }
  co_return names;
}

QCoro::Task<std::optional<BackupQueueItem>> loadQueueItem(database::CatalogStore& store,
                                                          QString assetId) {
  // This is no coroutine, so its argument is gone once it returns; the closure therefore owns the
  // id.
  return store.database().run([id = std::move(assetId)](database::Session& s) {
    const auto rows = s.selectRows<database::BackupQueueModelData>(
        "SELECT * FROM backup_queue_model WHERE asset_id = ?", {database::DbValue(id)});
    std::optional<BackupQueueItem> item;
    if (!rows.empty()) item = BackupQueueItem::fromRow(rows.front());
    return item;
  });
}

}  // namespace vellora::backup
