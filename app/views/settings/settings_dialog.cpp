/*
 * Keeps the section controllers, the current section and the one discard question of the settings
 * dialog together. open() subscribes first and then starts the loads; later a controller's step
 * from saving to saved or failed turns into a refresh request and a SettingsSaveEnd. Closing,
 * opening the cloud trash and leaving a section that has a controller go through confirmDiscard
 * and stop unless it gives true. Code that runs after such a wait first tests a weak_ptr to
 * alive_, because the dialog may have been destroyed meanwhile.
 */
#include "app/views/settings/settings_dialog.h"

#include "app/core/enum_text.h"

#include <algorithm>

namespace vellora::views {

namespace {

// Starts a step nobody waits for; it goes on after the caller returns.
void startDetached(QCoro::Task<> task) {
  Q_UNUSED(task);
}

}  // namespace

SettingsDialog::SettingsDialog(SettingsDialogServices services, SettingsSectionId initial)
    : services_(std::move(services)), current_(initial) {
  appearance_ =
      std::make_unique<AppearanceSectionController>(services_.repository, services_.appSettings);
  gallery_ = std::make_unique<GallerySectionController>(
      GallerySectionServices{services_.repository, services_.preferences, services_.thumbnails,
                             services_.appSettings, services_.zoomStep, services_.setZoomStep});
  privacy_ =
      std::make_unique<PrivacySectionController>(services_.preferences, services_.hiddenLock);
  backup_ =
      std::make_unique<BackupSectionController>(services_.backup, services_.confirmBackupSwitchOn);
}

SettingsDialog::~SettingsDialog() {
  // Subscriptions go first, so a state sent while the controllers close can no longer call back
  // into this object.
  subscriptions_.clear();
  appearance_->close();
  gallery_->close();
  privacy_->close();
  backup_->close();
}

template <typename Controller>
void SettingsDialog::watchSaves(SettingsSectionId section, Controller& controller) {
  auto previous = std::make_shared<SettingsSaveStatus>(controller.state().status);
  subscriptions_.push_back(controller.states().listen([this, section, previous](const auto& state) {
    // The new status is stored before onStatus runs, so a state sent from inside that call
    // compares with this one.
    const SettingsSaveStatus before = std::exchange(*previous, state.status);
    onStatus(section, before, state.status);
  }));
}

// To be called once: a second call would subscribe again and report each save end twice.
void SettingsDialog::open() {
  watchSaves(SettingsSectionId::appearance, *appearance_);
  watchSaves(SettingsSectionId::gallery, *gallery_);
  watchSaves(SettingsSectionId::privacy, *privacy_);
  watchSaves(SettingsSectionId::backup, *backup_);
  // A load never replaces edits, so every new state may reload both sections.
  subscriptions_.push_back(services_.appSettingsChanges.listen([this](const auto&) {
    startDetached(appearance_->load());
    startDetached(gallery_->load());
  }));
  subscriptions_.push_back(services_.backup.storedChanges().listen(
      [this](const BackupSettings&) { startDetached(backup_->refresh()); }));
  subscriptions_.push_back(
      services_.backup.accountChanges().listen([this](const std::optional<QString>&) {
        startDetached(backup_->reloadAfterAccountChange());
      }));
  startDetached(appearance_->load());
  startDetached(gallery_->load());
  startDetached(privacy_->load());
  startDetached(backup_->load());
}

void SettingsDialog::onStatus(SettingsSectionId section, SettingsSaveStatus previous,
                              SettingsSaveStatus next) {
  // Only the step out of saving counts: saving to failed publishes saved = false, while a state
  // that was saved before and still is publishes nothing.
  if (previous != SettingsSaveStatus::saving) return;
  if (next != SettingsSaveStatus::saved && next != SettingsSaveStatus::failed) return;
  if (services_.sendAppSettings) services_.sendAppSettings(shell::AppSettingsRefreshRequested{});
  saveEnds_.publish(SettingsSaveEnd{section, next == SettingsSaveStatus::saved});
}

SettingsSectionControl* SettingsDialog::controllerOf(SettingsSectionId section) {
  switch (section) {
    case SettingsSectionId::appearance:
      return appearance_.get();
    case SettingsSectionId::gallery:
      return gallery_.get();
    case SettingsSectionId::privacy:
      return privacy_.get();
    case SettingsSectionId::backup:
      return backup_.get();
    default:
      // Folders, account and more end here; selectSection leaves them without a question.
      return nullptr;
  }
}

std::vector<SettingsSectionControl*> SettingsDialog::controllers() {
  return {appearance_.get(), gallery_.get(), privacy_.get(), backup_.get()};
}

// The outcome is not returned: it reaches saveEnds through watchSaves and onStatus.
QCoro::Task<> SettingsDialog::save(SettingsSectionId section) {
  switch (section) {
    case SettingsSectionId::appearance: {
      auto saving = appearance_->save();
      co_await std::move(saving);
      break;
    }
    case SettingsSectionId::gallery: {
      auto saving = gallery_->save();
      co_await std::move(saving);
      break;
    }
    case SettingsSectionId::privacy: {
      auto saving = privacy_->save();
      co_await std::move(saving);
      break;
    }
    case SettingsSectionId::backup: {
      auto saving = backup_->save();
      co_await std::move(saving);
      break;
    }
    default:
      break;
  }
}

QCoro::Task<bool> SettingsDialog::confirmDiscard(std::vector<SettingsSectionControl*> sections) {
  std::erase_if(sections, [](SettingsSectionControl* c) { return !c || !c->isEdited(); });
  if (sections.empty()) co_return true;
  // A second request while the question is open is refused, so questions do not stack.
  if (asking_) co_return false;
  asking_ = true;
  const std::weak_ptr<bool> alive = alive_;
  bool discard = false;
  try {
    auto asking = services_.askDiscard();
    discard = co_await std::move(asking);
  } catch (...) {
    // A question that fails counts as no, and asking_ is still reset below.
    discard = false;
  }
  // This test must come before any use of a member; the section pointers also belong to the
  // dialog.
  if (alive.expired()) co_return false;
  asking_ = false;
  if (!discard) co_return false;
  for (SettingsSectionControl* section : sections) {
    // A save may have started during the question; that section is left alone and the answer stays
    // true.
    if (!section->isSaving()) section->discard();
  }
  co_return true;
}

QCoro::Task<> SettingsDialog::close() {
  const std::weak_ptr<bool> alive = alive_;
  auto confirming = confirmDiscard(controllers());
  const bool proceed = co_await std::move(confirming);
  if (alive.expired() || !proceed) co_return;
  if (services_.closeDialog) services_.closeDialog();
}

QCoro::Task<> SettingsDialog::selectSection(QString name) {
  const std::optional<SettingsSectionId> section = core::enumFromText<SettingsSectionId>(name);
  // An unknown name, or the section already shown, changes nothing.
  if (!section || *section == current_.value()) co_return;
  if (SettingsSectionControl* leaving = controllerOf(current_.value())) {
    const std::weak_ptr<bool> alive = alive_;
    auto confirming = confirmDiscard({leaving});
    const bool proceed = co_await std::move(confirming);
    if (alive.expired() || !proceed) co_return;
  }
  current_.set(*section);
}

QCoro::Task<> SettingsDialog::openCloudTrash() {
  const std::weak_ptr<bool> alive = alive_;
  auto confirming = confirmDiscard(controllers());
  const bool proceed = co_await std::move(confirming);
  if (alive.expired() || !proceed) co_return;
  // The trash is the library window's: show it after the dialog is gone.
  std::function<void()> showTrash = services_.showCloudTrash;
  // showTrash is a copy because closing may destroy this object, and services_ with it.
  if (services_.closeDialog) services_.closeDialog();
  if (showTrash) showTrash();
}

void SettingsDialog::setBackupAvailable(bool available) {
  // Worked out before the field changes, so only a step from true to false discards; the field
  // starts as true, so a first call with false does too.
  const bool dropped = backupAvailable_ && !available;
  backupAvailable_ = available;
  if (dropped) backup_->discard();
}

}  // namespace vellora::views
