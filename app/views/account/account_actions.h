#pragma once

#include "app/core/stream.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>

class QWidget;

namespace vellora::views {

// The account flows that the account card and the sign-in dialog start. UI thread only.
class AccountActions {
 public:
  virtual ~AccountActions() = default;
  // Asks what to do with another account's data after a sign-in; true when the sign-in stands.
  virtual QCoro::Task<bool> resolvePendingSwitch(QWidget* context) = 0;
  virtual void showUpdateRequired(QWidget* context) = 0;
  virtual void syncNow() = 0;
  virtual void signOut(QWidget* context) = 0;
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
