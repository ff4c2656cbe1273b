#pragma once

#include "app/core/state_holder.h"
#include "app/core/stream.h"
#include "app/views/settings/account_page.h"
#include "app/views/settings/backup_page.h"
#include "app/views/settings/folders_page.h"
#include "app/views/settings/settings_dialog.h"
#include "app/views/settings/settings_dialog_actions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>

namespace vellora::kit {
class MgButton;
class MgSettingsLayout;
class MgToastController;
}  // namespace vellora::kit

namespace vellora::views {

// The services the settings dialog works with, all longer-lived than any dialog.
struct SettingsDialogEnvironment {
  shell::SettingsRepository& repository;
  shell::DesktopPreferences& preferences;
  ThumbnailCacheSettings& thumbnails;
  HiddenLockController& hiddenLock;
  SettingsBackupFacade& backup;
  // The app settings state holder (the app root's).
  core::EventStateHolder<shell::AppSettingsEvent, shell::AppSettingsState>& appSettings;
  kit::MgToastController& toasts;
  // The cloud account the account section shows; none: signed out.
  SettingsAccountInputs account;
  // What the backup section reads and runs of the backup; none: nobody bound.
  BackupPageSource* backupPage = nullptr;
  // The delete-backup question; none: DeleteBackupDialog.
  AskDeleteBackup askDeleteBackup = {};
};

// The content of the settings dialog: the "settings-dialog" layout with the seven sections,
// the current section's page, its footer (Update, or the made-in line on "more"), the discard
// question on leaving edits, and a toast when a save ends (after an appearance save in the
// language just chosen). UI thread only.
class SettingsDialogView : public QWidget {
  Q_OBJECT

 public:
  // Sections listed but disabled; empty.
  static const std::set<SettingsSectionId>& unavailableSections();

  // `requestClose` asks the frame to close through its guard; `closeNow` closes it.
  SettingsDialogView(SettingsDialogEnvironment environment, SettingsDialogActions actions,
                     SettingsSectionId initial, std::function<void()> requestClose,
                     std::function<void()> closeNow, QWidget* parent = nullptr);
  ~SettingsDialogView() override;

  SettingsDialog& dialog() { return *dialog_; }
  kit::MgSettingsLayout* layout() const { return layout_; }
  // The frame's close guard: true at once without edits, else the discard question.
  QCoro::Task<bool> mayClose();
  // Whether the backup section shows its footer (signed in with backup allowed).
  void setBackupFooter(bool shown);

 private:
  void rebuild();
  QWidget* pageFor(SettingsSectionId section);
  QWidget* footerFor(SettingsSectionId section);
  void refreshUpdateButton();
  void onSaveEnd(const SettingsSaveEnd& end);

  SettingsDialogEnvironment environment_;
  SettingsDialogActions actions_;
  std::unique_ptr<SettingsDialog> dialog_;
  std::function<void()> requestClose_;
  kit::MgSettingsLayout* layout_ = nullptr;
  QPointer<kit::MgButton> update_;
  bool backupFooter_ = false;
  IdleBackupPageSource idleBackup_;
  std::vector<core::Subscription> subscriptions_;
};

// Opens the settings over `context`'s window at a section and completes when they close.
// Nothing opens while a settings dialog or any other modal dialog is open.
QCoro::Task<> showSettingsDialog(QWidget* context, SettingsDialogEnvironment environment,
                                 SettingsDialogActions actions,
                                 SettingsSectionId initial = SettingsSectionId::appearance);

}  // namespace vellora::views
