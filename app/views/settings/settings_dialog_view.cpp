/*
 * Puts the widgets around SettingsDialog and opens them as a modal dialog. showSettingsDialog
 * makes a frame whose content is a SettingsDialogView, and the view owns the SettingsDialog that
 * holds the section controllers. A change of section, or of the backup footer, builds a fresh page
 * and footer, while a controller's new state only updates the Update button here. A close request
 * goes to the frame, whose guard asks mayClose; once SettingsDialog has asked by itself, it closes
 * the route directly. Save ends come back from it and become toasts.
 */
#include "app/views/settings/settings_dialog_view.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog_count.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/settings_dialog.h"
#include "app/kit/mg/settings_layout.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/mg/unsaved_changes_dialog.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/shell/app_settings_holder.h"
#include "app/views/settings/appearance_page.h"
#include "app/views/settings/delete_backup_dialog.h"
#include "app/views/settings/gallery_page.h"
#include "app/views/settings/more_page.h"
#include "app/views/settings/settings_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

namespace {

void startDetachedView(QCoro::Task<> task) {
  Q_UNUSED(task);
}

QfIcons iconOf(SettingsSectionId section) {
  switch (section) {
    case SettingsSectionId::appearance:
      return QfIcons::colorDesignProfile;
    case SettingsSectionId::gallery:
      return QfIcons::image;
    case SettingsSectionId::folders:
      return QfIcons::folder;
    case SettingsSectionId::privacy:
      return QfIcons::lock;
    case SettingsSectionId::account:
      return QfIcons::person;
    case SettingsSectionId::backup:
      return QfIcons::cloudStorageUpload;
    case SettingsSectionId::more:
      return QfIcons::info;
  }
  // The switch has no default, so the compiler can warn about a section without an icon; this line
  // serves a value that no case matches.
  return QfIcons::info;
}

// The open settings dialogs (one at most).
MgDialogCount& settingsDialogCount() {
  static MgDialogCount* count = new MgDialogCount();
  return *count;
}

}  // namespace

const std::set<SettingsSectionId>& SettingsDialogView::unavailableSections() {
  // Empty, so no section is held back. A section put here loses its flag in the list made by
  // rebuild, and opening the dialog on it falls back to appearance.
  static const std::set<SettingsSectionId> none;
  return none;
}

SettingsDialogView::SettingsDialogView(SettingsDialogEnvironment environment,
                                       SettingsDialogActions actions, SettingsSectionId initial,
                                       std::function<void()> requestClose,
                                       std::function<void()> closeNow, QWidget* parent)
    : QWidget(parent), environment_(environment), actions_(std::move(actions)) {
  if (unavailableSections().contains(initial)) initial = SettingsSectionId::appearance;
  auto& app = environment_.appSettings;
  QPointer<SettingsDialogView> self(this);
  // Actions the window left out are filled in: the zoom step then reads as 2 and setting it does
  // nothing. The discard question reaches the view through a guard and answers no once the view is
  // gone.
  dialog_ = std::make_unique<SettingsDialog>(
      SettingsDialogServices{
          environment_.repository, environment_.preferences, environment_.thumbnails,
          environment_.hiddenLock, environment_.backup, [&app] { return app.state(); },
          app.states(), [&app](shell::AppSettingsEvent event) { app.add(std::move(event)); },
          actions_.currentZoomStep ? actions_.currentZoomStep
                                   : std::function<int()>([] { return 2; }),
          actions_.setZoomStep ? actions_.setZoomStep : std::function<void(int)>([](int) {}),
          // The backup page that asks before switching backup on is not built: keep the edits.
          [](BackupSettings edited) -> QCoro::Task<std::optional<BackupSettings>> {
            co_return edited;
          },
          [self]() -> QCoro::Task<bool> {
            if (!self) co_return false;
            auto asking = MgUnsavedChangesDialog::ask(self);
            co_return co_await std::move(asking);
          },
          std::move(closeNow), actions_.openCloudTrash},
      initial);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  requestClose_ = std::move(requestClose);
  MgSettingsLayout::Config config;
  config.onClose = requestClose_;
  layout_ = new MgSettingsLayout(std::move(config), this);
  layout_->setObjectName(QStringLiteral("settings-dialog"));
  outer->addWidget(layout_);

  // The listeners are in place before open() starts the loads, so no state or save end is missed.
  subscriptions_.push_back(
      dialog_->currentSection().changes().listen([this](const auto&) { rebuild(); }));
  subscriptions_.push_back(
      dialog_->saveEnds().listen([this](const SettingsSaveEnd& end) { onSaveEnd(end); }));
  auto follow = [this](const auto&) { refreshUpdateButton(); };
  subscriptions_.push_back(dialog_->appearance().states().listen(follow));
  subscriptions_.push_back(dialog_->gallery().states().listen(follow));
  subscriptions_.push_back(dialog_->privacy().states().listen(follow));
  subscriptions_.push_back(dialog_->backup().states().listen(follow));
  backupFooter_ = environment_.backup.signedIn();
  // Told before open(), since the dialog takes the backup section as available until it hears
  // otherwise.
  dialog_->setBackupAvailable(backupFooter_);
  dialog_->open();
  // Until here the layout has only its close handler; this gives it the title, the sections and
  // the first page.
  rebuild();
}

SettingsDialogView::~SettingsDialogView() {
  // The listeners hold a bare this, so they go before dialog_ and the widgets do.
  subscriptions_.clear();
}

// Only gives the answer and closes nothing, unlike SettingsDialog::close; the closing is left to
// the frame that asks.
QCoro::Task<bool> SettingsDialogView::mayClose() {
  auto confirming = dialog_->confirmDiscard(dialog_->controllers());
  co_return co_await std::move(confirming);
}

void SettingsDialogView::setBackupFooter(bool shown) {
  // A repeated value must not rebuild, as that would replace the page in use.
  if (backupFooter_ == shown) return;
  backupFooter_ = shown;
  dialog_->setBackupAvailable(shown);
  rebuild();
}

void SettingsDialogView::rebuild() {
  const SettingsSectionId current = dialog_->currentSection().value();
  MgSettingsLayout::Config config;
  config.title = l10n::AppLocalizations::of(this)->settings();
  for (SettingsSectionId section : core::enumValues<SettingsSectionId>()) {
    // The enum name serves as the id, such as "gallery"; onSelect hands it back and selectSection
    // turns it into the enum value again.
    config.sections.push_back(
        MgSettingsSection{core::enumName(section), settingsSectionLabel(section, this),
                          iconOf(section), !unavailableSections().contains(section)});
  }
  config.selectedId = core::enumName(current);
  config.onSelect = [this](const QString& id) { startDetachedView(dialog_->selectSection(id)); };
  config.content = pageFor(current);
  config.content->setObjectName(QStringLiteral("settings-page-") + core::enumName(current));
  config.footer = footerFor(current);
  config.sidebarWidth = 220;
  // This config starts empty, so the close handler has to be given again at each rebuild.
  config.onClose = requestClose_;
  layout_->setConfig(std::move(config));
}

// Never gives null, since rebuild names the page straight away. The callbacks made here hold the
// view through a QPointer and check it when they run, so one that fires after the view is gone
// does nothing.
QWidget* SettingsDialogView::pageFor(SettingsSectionId section) {
  switch (section) {
    case SettingsSectionId::appearance:
      return new AppearancePage(dialog_->appearance(), this);
    case SettingsSectionId::gallery:
      return new GalleryPage(dialog_->gallery(), environment_.thumbnails, environment_.toasts,
                             this);
    case SettingsSectionId::privacy:
      return new PrivacyPage(dialog_->privacy(), this);
    case SettingsSectionId::folders:
      if (actions_.folderRoots) {
        QPointer<SettingsDialogView> self(this);
        FoldersPageActions folderActions{[self] {
                                           if (self && self->actions_.addFolder)
                                             self->actions_.addFolder(self.data());
                                         },
                                         [self](library::LibraryRoot root) {
                                           if (self && self->actions_.removeFolder) {
                                             self->actions_.removeFolder(self.data(),
                                                                         std::move(root));
                                           }
                                         },
                                         [self] {
                                           if (self && self->actions_.rescan)
                                             self->actions_.rescan(std::nullopt);
                                         },
                                         {}};
        if (actions_.chooseDownloadFolder) {
          // Captures live in the function object and not in the coroutine frame, so self is not
          // used after the wait.
          folderActions.chooseDownloadFolder = [self]() -> QCoro::Task<> {
            if (!self) co_return;
            auto choosing = self->actions_.chooseDownloadFolder(self.data());
            co_await std::move(choosing);
          };
        }
        return new FoldersPage(*actions_.folderRoots, environment_.backup, std::move(folderActions),
                               this);
      }
      return new QWidget(this);
    case SettingsSectionId::more:
      return new MorePage(AboutLinks{environment_.toasts, desktopUrlOpen()}, this);
    case SettingsSectionId::account:
      return new AccountPage(environment_.account, this);
    case SettingsSectionId::backup: {
      QPointer<SettingsDialogView> self(this);
      BackupPageInputs inputs{dialog_->backup(),
                              environment_.backupPage ? *environment_.backupPage : idleBackup_,
                              environment_.toasts};
      inputs.folderRoots = actions_.folderRoots;
      inputs.clock = environment_.account.clock;
      if (environment_.account.signIn) {
        inputs.signIn = [self] {
          if (!self) return;
          // The guard goes in as a parameter, which is copied into the coroutine frame. A capture
          // would die with this temporary lambda while the sign-in is still waiting.
          startDetachedView([](QPointer<SettingsDialogView> view) -> QCoro::Task<> {
            if (!view) co_return;
            auto signingIn = view->environment_.account.signIn(view.data());
            co_await std::move(signingIn);
          }(self));
        };
      }
      // Runs through SettingsDialog, so unsaved edits are asked about and the dialog closes before
      // the trash shows.
      inputs.openCloudTrash = [self] {
        if (self) startDetachedView(self->dialog_->openCloudTrash());
      };
      if (actions_.downloadAll) {
        inputs.downloadAll = [self] {
          if (self && self->actions_.downloadAll) self->actions_.downloadAll(self.data());
        };
      }
      inputs.askDelete = environment_.askDeleteBackup ? environment_.askDeleteBackup
                                                      : AskDeleteBackup(showDeleteBackupDialog);
      return new BackupPage(std::move(inputs), this);
    }
  }
  return new QWidget(this);
}

QWidget* SettingsDialogView::footerFor(SettingsSectionId section) {
  // The previous button goes with the footer being replaced. Sections without an Update button
  // leave this null, which refreshUpdateButton checks.
  update_ = nullptr;
  if (section == SettingsSectionId::more) {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    auto* made = new MgStyledLabel(
        l10n::AppLocalizations::of(this)->aboutMadeIn(), [](const QWidget* place) {
          return QfTypography::style(place, 13, QfPalette::of(place).secondaryText());
        });
    made->setObjectName(QStringLiteral("settings-made-in-brazil"));
    made->setAlignment(Qt::AlignHCenter);
    row->addWidget(made, 1);
    return footer;
  }
  // Folders and account have no controller and so nothing to save; more has none either, but got
  // its own footer above.
  if (!dialog_->controllerOf(section)) return nullptr;
  if (section == SettingsSectionId::backup && !backupFooter_) return nullptr;
  auto* footer = new QWidget;
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  auto* update =
      new MgButton(l10n::AppLocalizations::of(this)->update(), {}, MgButtonKind::primary);
  update->setObjectName(QStringLiteral("settings-update"));
  row->addWidget(update);
  update_ = update;
  refreshUpdateButton();
  return footer;
}

// The button has a press handler only while the current section is edited and not saving. With
// edits in gallery, a press starts the save; the saving state then arrives through follow and
// takes the handler away, so a second press does nothing, and a failed save that leaves the edits
// in place brings it back.
void SettingsDialogView::refreshUpdateButton() {
  if (!update_) return;
  const SettingsSectionId section = dialog_->currentSection().value();
  SettingsSectionControl* control = dialog_->controllerOf(section);
  if (control && control->isEdited() && !control->isSaving()) {
    update_->setOnPress([this, section] { startDetachedView(dialog_->save(section)); });
  } else {
    update_->setOnPress({});
  }
}

void SettingsDialogView::onSaveEnd(const SettingsSaveEnd& end) {
  std::shared_ptr<const l10n::AppLocalizations> texts = l10n::AppLocalizations::of(this);
  if (end.saved && end.section == SettingsSectionId::appearance) {
    // The confirmation already speaks the language just saved.
    if (const auto& saved = dialog_->appearance().state().saved) {
      // The refresh request went out just before this save end, so the texts around the widget may
      // still be in the old language. After saving a change from English to Portuguese, the toast
      // is in Portuguese.
      texts = l10n::lookupAppLocalizations(l10n::appLanguagesLocale(saved->language));
    }
  }
  environment_.toasts.show(this,
                           end.saved ? texts->settingsUpdatedToast() : texts->settingsSaveFailed(),
                           end.saved ? MgToastKind::success : MgToastKind::error);
}

QCoro::Task<> showSettingsDialog(QWidget* context, SettingsDialogEnvironment environment,
                                 SettingsDialogActions actions, SettingsSectionId initial) {
  // One settings dialog at a time, and none over another modal dialog.
  if (!context || settingsDialogCount().count() > 0 || modalDialogCount().count() > 0) co_return;
  QPointer<MgDialogRoute> routeGuard;
  auto builder = [&](MgDialogRoute& route) -> QWidget* {
    QPointer<MgDialogRoute> routePointer(&route);
    // The guard below needs the frame, which exists only once the dialog is made, so both lambdas
    // share this cell. It is freed with the dialog.
    auto* holder = new QPointer<MgSettingsDialog>();
    MgSettingsDialog::Config config;
    config.preferredSize = QSize(880, 600);
    config.label = l10n::AppLocalizations::of(context)->settings();
    // Captured by value, so the function stays valid after builder has returned.
    config.content = [environment, actions, initial, routePointer,
                      holder](MgSettingsDialog& frame) -> QWidget* {
      QPointer<MgSettingsDialog> framePointer(&frame);
      *holder = framePointer;
      // The first callback asks the frame to close, which leads to the guard and its question. The
      // second closes the route itself, as SettingsDialog calls it only after confirmDiscard gave
      // true.
      return new SettingsDialogView(
          environment, actions, initial,
          [framePointer] {
            if (framePointer) framePointer->requestClose();
          },
          [routePointer] {
            if (routePointer) routePointer->close(QVariant());
          },
          &frame);
    };
    config.closeGuard = [holder](OverlayCloseReason) -> QCoro::Task<bool> {
      // Before the content is made there are no edits to lose, so closing goes ahead.
      if (!*holder) co_return true;
      auto* view = qobject_cast<SettingsDialogView*>((*holder)->content());
      if (!view) co_return true;
      auto asking = view->mayClose();
      co_return co_await std::move(asking);
    };
    auto* dialog = new MgSettingsDialog(std::move(config), route);
    QObject::connect(dialog, &QObject::destroyed, [holder] { delete holder; });
    return dialog;
  };
  // The count is passed along so that the check at the top sees this dialog and refuses a second
  // one. A click on the barrier does not close it, so leaving goes through the frame's own
  // controls.
  routeGuard = openMgDialog(context, builder, QfPalette::of(context).modalBarrierColor(),
                            /*barrierDismissible=*/false, &settingsDialogCount());
  if (!routeGuard) co_return;
  auto closing = routeGuard->result();
  co_await std::move(closing);
}

}  // namespace vellora::views
