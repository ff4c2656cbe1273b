/*
 * Keeps a snapshot of profile, sync status and device list for the account settings, and ticks its
 * stream when one of them changes. The two listeners refresh the snapshot, and a change of user id
 * also starts a device load. The operations hand their work to the account actions or the account
 * service, and most end by loading the devices again. Since the object may be destroyed during an
 * await, the coroutines hold a weak reference to alive_ and test it before touching members again.
 */
#include "app/views/account/account_settings_state.h"

#include "app/cloud/account/account_service.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/views/account/account_actions.h"
#include "app/views/account/account_sync_engine.h"

#include <algorithm>

namespace vellora::views {

namespace {

// Dropping a QCoro task does not cancel it: the coroutine has already run to its first suspension
// and finishes by itself.
void startDetachedAccountSettingsStep(QCoro::Task<> task) {
  Q_UNUSED(task);
}

}  // namespace

QList<cloud::AccountDevice> appDevicesInOrder(const QList<cloud::AccountDevice>& devices) {
  QList<cloud::AccountDevice> kept;
  for (const cloud::AccountDevice& device : devices) {
    if (device.appId == u"vellora") kept.append(device);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const cloud::AccountDevice& a, const cloud::AccountDevice& b) {
                     // The current device wins whatever its time: last seen at 5, 9 and 7 with the
                     // first one current gives 5, 9, 7.
                     if (a.current != b.current) return a.current;
                     return a.lastSeenAt > b.lastSeenAt;
                   });
  return kept;
}

AccountSettingsState::AccountSettingsState(cloud::AccountService& account,
                                           AccountSyncEngine& engine, AccountActions& actions)
    : account_(account), engine_(engine), actions_(actions) {
  core::assertUiThread("AccountSettingsState");
  profile_ = account_.currentProfile();
  syncStatus_ = engine_.status();
  profiles_ =
      account_.profileChanges().listen([this](const std::optional<cloud::AccountProfile>& next) {
        // Both ids are taken before profile_ is overwritten. A new name or photo for the same user
        // therefore ticks the stream without reading the devices again.
        const std::optional<QString> before =
            profile_ ? std::optional<QString>(profile_->user.id) : std::nullopt;
        const std::optional<QString> after =
            next ? std::optional<QString>(next->user.id) : std::nullopt;
        profile_ = next;
        changed();
        if (before != after) startDetachedAccountSettingsStep(loadDevices());
      });
  statuses_ = engine_.statusChanges().listen([this](const sync::SyncStatus& next) {
    syncStatus_ = next;
    changed();
  });
  startDetachedAccountSettingsStep(loadDevices());
}

AccountSettingsState::~AccountSettingsState() {
  *alive_ = false;
}

void AccountSettingsState::changed() {
  changes_.publish(0);
}

QCoro::Task<> AccountSettingsState::loadDevices() {
  // Counted even when signed out, so that an answer still under way for the previous user is
  // dropped.
  const quint64 load = ++loads_;
  if (!account_.currentSession()) {
    if (devices_ || devicesFailed_) {
      devices_.reset();
      devicesFailed_ = false;
      changed();
    }
    co_return;
  }
  if (devices_ || devicesFailed_) {
    devices_.reset();
    devicesFailed_ = false;
    changed();
  }
  const std::weak_ptr<bool> alive = alive_;
  std::optional<QList<cloud::AccountDevice>> read;
  try {
    auto listing = account_.listDevices();
    const QList<cloud::AccountDevice> all = co_await listing;
    read = appDevicesInOrder(all);
  } catch (const std::exception& error) {
    core::logLine(u"conta",
                  QStringLiteral("falha ao ler os aparelhos: ") + core::errorTypeName(error));
  }
  // The alive test must come first, because loads_ is a member. If load 1 answers after load 2
  // began, 1 != 2 and its result is discarded.
  if (alive.expired() || load != loads_) co_return;
  if (read) {
    devices_ = std::move(read);
  } else {
    devicesFailed_ = true;
  }
  changed();
}

QCoro::Task<> AccountSettingsState::revokeDevice(QWidget* context, cloud::AccountDevice device) {
  const std::weak_ptr<bool> alive = alive_;
  auto revoking = actions_.revokeDevice(context, std::move(device));
  const bool revoked = co_await revoking;
  if (alive.expired() || !revoked) co_return;
  auto loading = loadDevices();
  co_await loading;
}

QCoro::Task<> AccountSettingsState::syncNow() {
  if (syncing_) co_return;
  syncing_ = true;
  changed();
  const std::weak_ptr<bool> alive = alive_;
  auto syncing = actions_.syncNow();
  co_await syncing;
  if (alive.expired()) co_return;
  // The flag falls before the devices are read, so syncing() covers the sync alone.
  syncing_ = false;
  changed();
  auto loading = loadDevices();
  co_await loading;
}

QCoro::Task<> AccountSettingsState::resolvePendingSwitch(QWidget* context) {
  const std::weak_ptr<bool> alive = alive_;
  auto resolving = actions_.resolvePendingSwitch(context);
  co_await resolving;
  if (alive.expired()) co_return;
  auto loading = loadDevices();
  co_await loading;
}

QCoro::Task<> AccountSettingsState::togglePhoto() {
  if (!profile_) co_return;
  // profile_ is left untouched here; a new value reaches it only through the profile listener.
  auto setting = account_.setPhotoHidden(!profile_->photoHidden);
  co_await setting;
}

}  // namespace vellora::views
