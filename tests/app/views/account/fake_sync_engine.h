#pragma once

#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/overlay_host.h"
#include "app/views/account/account_sync_engine.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTest>

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vellora::views::testing {

// The sync engine's account side, scripted: sign-out answers are taken in order, the last one
// repeats; every call is recorded ("signOut(force)", "confirm", "abandon", "delete:<text>",
// "sync"). A set failure is raised by the next call that can fail.
class FakeSyncEngine final : public AccountSyncEngine {
 public:
  sync::SyncStatus status() const override { return current; }
  core::Stream<sync::SyncStatus> statusChanges() const override { return statuses.stream(); }
  void setStatus(sync::SyncStatus next) {
    current = next;
    statuses.publish(current);
  }

  QCoro::Task<sync::SignOutResult> signOut(bool force) override {
    calls << (force ? QStringLiteral("signOut(force)") : QStringLiteral("signOut"));
    throwIfFailing();
    sync::SignOutResult result;
    if (!signOuts.empty()) result = signOuts.front();
    if (signOuts.size() > 1) signOuts.pop_front();
    co_return result;
  }
  QCoro::Task<std::optional<sync::PendingAccountSwitch>> refreshAccountBinding() override {
    calls << QStringLiteral("refresh");
    co_return pending;
  }
  QCoro::Task<> confirmAccountSwitch() override {
    calls << QStringLiteral("confirm");
    pending.reset();
    co_return;
  }
  QCoro::Task<> abandonAccountSwitch() override {
    calls << QStringLiteral("abandon");
    pending.reset();
    co_return;
  }
  QCoro::Task<QString> deleteAccount(QString confirmation) override {
    calls << QStringLiteral("delete:") + confirmation;
    throwIfFailing();
    co_return QStringLiteral("job-1");
  }
  QCoro::Task<> requestSync() override {
    calls << QStringLiteral("sync");
    throwIfFailing();
    co_return;
  }

  std::deque<sync::SignOutResult> signOuts;
  std::optional<sync::PendingAccountSwitch> pending;
  std::exception_ptr failure;
  QStringList calls;
  sync::SyncStatus current;
  core::Publisher<sync::SyncStatus> statuses;

 private:
  void throwIfFailing() {
    if (auto error = std::exchange(failure, nullptr)) std::rethrow_exception(error);
  }
};

inline sync::SignOutResult unsentResult(qint64 unsent, bool offline = true) {
  return {sync::SignOutStatus::unsentChanges, unsent, offline, false};
}
inline sync::SignOutResult signedOutResult(qint64 unsent = 0) {
  return {sync::SignOutStatus::signedOut, unsent, false, true};
}

// The dialog on top of `window`, or null.
inline kit::MgDialog* topDialog(QWidget* window) {
  auto* route = qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(window)->topModal());
  return route ? qobject_cast<kit::MgDialog*>(route->dialog()) : nullptr;
}

// Every text the dialog shows: its title, message and labels.
inline QStringList dialogTexts(kit::MgDialog* dialog) {
  QStringList texts;
  if (!dialog) return texts;
  for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

// Presses the dialog's button with that label; false when there is none.
inline bool pressDialogButton(kit::MgDialog* dialog, const QString& label) {
  if (!dialog) return false;
  for (kit::MgButton* button : dialog->buttons()) {
    if (button->label() == label) {
      if (!button->hasPress()) return false;
      QTest::mouseClick(button, Qt::LeftButton);
      return true;
    }
  }
  return false;
}

}  // namespace vellora::views::testing
