#pragma once

#include "app/cloud/account/account_device.h"
#include "app/core/stream.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>

class QWidget;

namespace vellora::views {

// The flows that change the account from the screens: each asks its own questions, shows its
// own toasts and writes its own log line. `context` is the screen that started a flow: a flow
// that waited (a dialog, the service) touches nothing of it once it is gone, and answers as a
// refusal. UI thread only.
class AccountActions {
 public:
  virtual ~AccountActions() = default;
  // True when the device ended signed out.
  virtual QCoro::Task<bool> signOut(QWidget* context) = 0;
  // Asks what to do with another account's data after a sign-in; true when no switch is
  // pending or the switch was accepted.
  virtual QCoro::Task<bool> resolvePendingSwitch(QWidget* context) = 0;
  // A sync and a forced backup run together; failures are logged only.
  virtual QCoro::Task<> syncNow() = 0;
  virtual void showUpdateRequired(QWidget* context) = 0;
  // True when the account was deleted.
  virtual QCoro::Task<bool> deleteAccount(QWidget* context) = 0;
  // True when the other device was signed out.
  virtual QCoro::Task<bool> revokeDevice(QWidget* context, cloud::AccountDevice device) = 0;
};

// The backup's one-line status for the account menu, and a tick whenever it changes.
// UI thread only.
class BackupMenuStatus {
 public:
  virtual ~BackupMenuStatus() = default;
  virtual QString menuStatusLine(const QWidget* context, const QDateTime& now) const = 0;
  virtual core::Stream<int> changes() const = 0;
};

}  // namespace vellora::views
