#pragma once

#include "app/core/stream.h"
#include "app/core/value_notifier.h"
#include "app/shell/app_settings_state.h"
#include "app/views/settings/appearance_section_controller.h"
#include "app/views/settings/backup_section_controller.h"
#include "app/views/settings/gallery_section_controller.h"
#include "app/views/settings/privacy_section_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace vellora::views {

class HiddenLockController;
class ThumbnailCacheSettings;

// What the settings dialog is built from. Every reference must outlive the dialog.
struct SettingsDialogServices {
  shell::SettingsRepository& repository;
  shell::DesktopPreferences& preferences;
  ThumbnailCacheSettings& thumbnails;
  HiddenLockController& hiddenLock;
  SettingsBackupFacade& backup;
  std::function<shell::AppSettingsState()> appSettings;
  core::Stream<shell::AppSettingsState> appSettingsChanges;
  // Sends an event to the app settings holder (the refresh after a save).
  std::function<void(shell::AppSettingsEvent)> sendAppSettings;
  std::function<int()> zoomStep;
  std::function<void(int)> setZoomStep;
  ConfirmBackupSwitchOn confirmBackupSwitchOn;
  // The leave-without-saving question: true to discard; no answer counts as no.
  std::function<QCoro::Task<bool>()> askDiscard;
  // Closes the dialog's frame; then shows the cloud trash of the library window.
  std::function<void()> closeDialog;
  std::function<void()> showCloudTrash;
};

// A save that ended, for the dialog's toast.
struct SettingsSaveEnd {
  SettingsSectionId section = SettingsSectionId::appearance;
  bool saved = false;
  auto fields() const { return std::tie(section, saved); }
  VELLORA_VALUE(SettingsSaveEnd)
};

// The settings dialog without its widgets: the four section controllers, the current section,
// the discard question and the operations of the dialog's close request, section list and
// cloud-trash link. Made when the dialog opens; open() loads every section and follows the
// app settings, the stored backup settings and the account. Asks one discard question at a
// time. UI thread only; tasks still running when it is destroyed stop without touching it.
class SettingsDialog {
 public:
  SettingsDialog(SettingsDialogServices services, SettingsSectionId initial);
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  void open();

  AppearanceSectionController& appearance() { return *appearance_; }
  GallerySectionController& gallery() { return *gallery_; }
  PrivacySectionController& privacy() { return *privacy_; }
  BackupSectionController& backup() { return *backup_; }
  // The controller of a section, or null for sections without one.
  SettingsSectionControl* controllerOf(SettingsSectionId section);
  std::vector<SettingsSectionControl*> controllers();
  // Saves the section's edits (the Update button); nothing for a section without controller.
  QCoro::Task<> save(SettingsSectionId section);

  const core::ValueNotifier<SettingsSectionId>& currentSection() const { return current_; }
  core::Stream<SettingsSaveEnd> saveEnds() const { return saveEnds_.stream(); }
  bool askingDiscard() const { return asking_; }

  // Whether to go on: true when none of them is edited or the user chose to discard (their
  // edits are then discarded); false while another question is open.
  QCoro::Task<bool> confirmDiscard(std::vector<SettingsSectionControl*> sections);
  QCoro::Task<> close();
  // By the section's name ("gallery"); the section being left asks alone.
  QCoro::Task<> selectSection(QString name);
  QCoro::Task<> openCloudTrash();
  // The backup section came or went (signed in or out): going discards its edits.
  void setBackupAvailable(bool available);

 private:
  template <typename Controller>
  void watchSaves(SettingsSectionId section, Controller& controller);
  void onStatus(SettingsSectionId section, SettingsSaveStatus previous, SettingsSaveStatus next);

  SettingsDialogServices services_;
  std::unique_ptr<AppearanceSectionController> appearance_;
  std::unique_ptr<GallerySectionController> gallery_;
  std::unique_ptr<PrivacySectionController> privacy_;
  std::unique_ptr<BackupSectionController> backup_;
  core::ValueNotifier<SettingsSectionId> current_;
  core::Publisher<SettingsSaveEnd> saveEnds_;
  bool asking_ = false;
  bool backupAvailable_ = true;
  std::vector<core::Subscription> subscriptions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
