#pragma once

// The app's side of the sync engine's start: restore the session, then start the engine, once
// for the life of the app; and the foreground's "sync now". A failed start is logged as one line
// ("sync: falha ao começar: " and the failure's text form) and never reaches the app, which
// goes on without sync. The engine and the account service outlive it. UI thread only.

#include "app/cloud/account/account_service.h"
#include "app/sync/sync_engine.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellora::sync {

class SyncService {
 public:
  SyncService(SyncEngine& engine, cloud::AccountService& account)
      : engine_(engine), account_(account) {}
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // The first call runs start(); every later call waits for that same start.
  QCoro::Task<> startSyncOnce();
  // Restores the session and starts the engine. Never fails.
  QCoro::Task<> start();
  // When the engine has started: SyncEngine::resume, not awaited.
  void syncNowIfStarted();

  SyncEngine& engine() { return engine_; }

 private:
  struct Once;

  SyncEngine& engine_;
  cloud::AccountService& account_;
  std::shared_ptr<Once> once_;
};

}  // namespace vellora::sync
