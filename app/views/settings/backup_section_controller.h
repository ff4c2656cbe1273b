#pragma once

#include "app/core/stream.h"
#include "app/views/settings/settings_section_state.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vellora::views {

// The signed-in account's backup switches.
struct BackupSettings {
  bool enabled = false;
  // Root ids left out of the backup.
  QSet<QString> excludedFolders;
  bool videos = true;
  bool screenshots = true;

  BackupSettings withEnabled(bool on) const {
    BackupSettings copy = *this;
    copy.enabled = on;
    return copy;
  }
  auto fields() const { return std::tie(enabled, excludedFolders, videos, screenshots); }
  VELLORA_VALUE(BackupSettings)
};

// What the settings need of the backup engine's facade.
class SettingsBackupFacade {
 public:
  virtual ~SettingsBackupFacade() = default;
  virtual bool signedIn() const = 0;
  // The settings of the signed-in account.
  virtual QCoro::Task<BackupSettings> readAccountBackupSettings() = 0;
  // Writes the settings, keeping only excluded folders that are current library roots.
  virtual QCoro::Task<> saveIntroFolderChoice(BackupSettings settings) = 0;
  // Records that the backup introduction was answered for the signed-in account.
  virtual QCoro::Task<> markIntroAnswered() = 0;
  // Takes a library root into the account's backup or leaves it out.
  virtual QCoro::Task<> setFolderIncluded(QString rootId, bool included) = 0;
  // Each change of the stored settings made elsewhere.
  virtual core::Stream<BackupSettings> storedChanges() const = 0;
  // Each change of the signed-in account (its id, none when signed out).
  virtual core::Stream<std::optional<QString>> accountChanges() const = 0;
};

// Saving backup settings while nobody is signed in.
class BackupSignedOutError : public std::runtime_error {
 public:
  BackupSignedOutError() : std::runtime_error("no account is signed in") {}
};

// The facade while the backup engine is not part of the app: nobody is signed in, the
// settings read as backup off, and writing them fails.
class SignedOutBackupFacade final : public SettingsBackupFacade {
 public:
  bool signedIn() const override { return false; }
  QCoro::Task<BackupSettings> readAccountBackupSettings() override { co_return BackupSettings{}; }
  QCoro::Task<> saveIntroFolderChoice(BackupSettings) override {
    throw BackupSignedOutError();
    co_return;
  }
  QCoro::Task<> markIntroAnswered() override { co_return; }
  QCoro::Task<> setFolderIncluded(QString, bool) override {
    throw BackupSignedOutError();
    co_return;
  }
  core::Stream<BackupSettings> storedChanges() const override { return stored_.stream(); }
  core::Stream<std::optional<QString>> accountChanges() const override { return account_.stream(); }

 private:
  core::Publisher<BackupSettings> stored_;
  core::Publisher<std::optional<QString>> account_;
};

// The dialog's confirmation when backup is switched on: the settings to use, or none when the
// user cancelled.
using ConfirmBackupSwitchOn =
    std::function<QCoro::Task<std::optional<BackupSettings>>(BackupSettings edited)>;

// The backup section: loads the account's settings and saves the edits through the facade,
// asking first when they switch backup on. Both collaborators must outlive it. UI thread only.
class BackupSectionController final : public SettingsSectionController<BackupSettings> {
 public:
  BackupSectionController(SettingsBackupFacade& facade, ConfirmBackupSwitchOn confirm)
      : facade_(facade), confirm_(std::move(confirm)) {}

  QCoro::Task<> save() override;
  // The stored settings changed elsewhere: reload, or keep the edits over the new stored value
  // (backup switched off in them when it is off now).
  QCoro::Task<> refresh();
  QCoro::Task<> reloadAfterAccountChange();
  // The stored settings, as a load reads them.
  QCoro::Task<BackupSettings> readStored();

 protected:
  QCoro::Task<BackupSettings> readValue() override;
  // Unused: save() writes through the facade itself.
  QCoro::Task<> writeValue(BackupSettings, BackupSettings) override { co_return; }

 private:
  SettingsBackupFacade& facade_;
  ConfirmBackupSwitchOn confirm_;
};

}  // namespace vellora::views
