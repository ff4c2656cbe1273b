#pragma once

#include "app/core/stream.h"
#include "app/core/value_notifier.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/selection_model.h"
#include "app/library/folder_window_actions.h"
#include "app/shell/section_navigation.h"
#include "app/shell/window/backup_status.h"
#include "app/shell/window/window_collaborators.h"
#include "app/views/backup/backup_intro_gate.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_controller.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::library {
class LibraryService;
}

namespace vellora::shell {

class DesktopPreferences;
class WindowCloseGuard;
class WindowLayoutController;
class WindowService;

// Follows the shared transfer progress while the window lives; a second start does nothing.
class WindowTransferWatcher {
 public:
  virtual ~WindowTransferWatcher() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};

// What the window state is built from. Every reference must outlive the state.
struct LibraryWindowServices {
  library::LibraryService& library;
  DesktopPreferences& preferences;
  WindowCloseGuard& closeGuard;
  WindowLayoutController& layout;
  WindowService& window;
  kit::TimerScheduler& timers;
  library::FolderRootsController& folderRoots;
  kit::MgToastController& toasts;
  WindowSelectionActions& selectionActions;
  WindowHiddenLock& hiddenLock;
  WindowBackupFacade& backup;
  WindowCloud& cloud;
  WindowAlbumActions& albums;
  WindowSidebar& sidebar;
  WindowDialogs& dialogs;
  WindowTransferWatcher& transfers;
  // A new view state holder for each section the window shows.
  std::function<std::unique_ptr<WindowViewState>()> openViewState;
  std::function<views::TimelineOrder()> timelineOrder;
  std::function<void(views::TimelineOrder)> setTimelineOrder;
  // Opens an address in the desktop's application for it (folders, pages, mail).
  library::UrlLauncher openUrl = library::openWithDesktop;
  // Whether a file name is an image or a video the app reads (by extension).
  std::function<bool(const QString&)> isSupportedFile;
  // The account card at the foot of the sidebar, given the window's actions that open the
  // account settings, the backup settings and the settings; none leaves the footer empty.
  std::function<QWidget*(std::function<void()> openAccount, std::function<void()> openBackup,
                         std::function<void()> openSettings)>
      accountCard = {};
};

// (selection class, the single item listed and its file available, cloud-only) of the last
// check; the menus are rebuilt when it changes.
struct SelectionRecord {
  int selectionClass = 0;  // 0, 1, or 2 for two or more
  bool singleAvailable = false;
  bool cloudOnly = false;
  auto fields() const { return std::tie(selectionClass, singleAvailable, cloudOnly); }
  VELLORA_VALUE(SelectionRecord)
};

// The state behind the library window: its navigation and selection, the zoom step and the
// flags of scans, the Hidden lock and the backup card; it turns the library's, the lock's and
// the backup status's changes into rebuilds (changed()) and menu revisions (revision()),
// restores and stores the last section and the zoom step, and is the context every dialog and
// toast of the window starts from.
//
// start() and dispose() are called once each, by the window; the context widget is the
// window's own, and the state counts as mounted while it lives and dispose() was not called.
// Asynchronous steps check that before they touch the state. UI thread only.
class LibraryWindowState : public QObject, public library::LibraryWindow {
  Q_OBJECT

 public:
  static constexpr qint64 kJustScannedMs = 2000;

  LibraryWindowState(LibraryWindowServices services, QWidget* context);
  ~LibraryWindowState() override;

  void start();
  void dispose();
  bool mounted() const { return !disposed_ && context_; }

  SectionNavigation& navigation() { return navigation_; }
  kit::SelectionModel& selection() { return selection_; }
  views::GridController& gridController() { return grid_; }
  WindowViewState* viewState() const { return viewState_.get(); }
  const LibraryWindowServices& services() const { return services_; }

  int zoomStep() const { return zoomStep_; }
  bool preferencesLoaded() const { return preferencesLoaded_; }
  bool scanning() const { return scanning_; }
  bool justScanned() const { return justScanned_; }
  bool unlockFailed() const { return unlockFailed_; }
  bool unlockPending() const { return unlockPending_; }
  bool viewerInfo() const { return viewerInfo_; }
  bool sectionByCommand() const { return sectionByCommand_; }
  QSet<QString>& dismissedNotices() { return dismissedNotices_; }
  const BackupStatus& backupStatus() const { return backupStatus_; }
  const BackupCardRecord& backupCard() const { return backupCard_; }
  const std::optional<BackupNotice>& backupNotice() const { return backupNotice_; }
  const SelectionRecord& selectionRecord() const { return selectionRecord_; }
  const core::ValueNotifier<int>& revision() const { return revision_; }
  core::ValueNotifier<std::optional<qint64>>& albumBeingRenamed() { return albumBeingRenamed_; }
  int lastViewerIndex() const { return lastViewerIndex_; }
  void setLastViewerIndex(int index) { lastViewerIndex_ = index; }

  // The widget every dialog, popover and toast of the window starts from: the window's stack
  // while it is shown, else the state's own context.
  QWidget* hostContext() const;
  void setStackContext(QWidget* stack) { stack_ = stack; }
  // The main area (the album picker's anchor) and the filter button (the filter's anchor).
  void setMainArea(QWidget* area) { mainArea_ = area; }
  QWidget* mainArea() const { return mainArea_; }
  void setFilterAnchor(QWidget* anchor) { filterAnchor_ = anchor; }
  QWidget* filterAnchor() const { return filterAnchor_; }

  // Clamps to 0..4; a change rebuilds and stores the tile size.
  void setZoomStep(int step);
  void selectZoomStep(int step) { setZoomStep(step); }
  // The section chosen from a menu, a shortcut or the settings dialog.
  void selectSectionByCommand(const LibrarySection& section);
  void clearSectionByCommand() { sectionByCommand_ = false; }
  void setViewerInfo(bool shown);
  void setUnlockResult(bool failed);
  void clearUnlockPending() { unlockPending_ = false; }
  // The window's unlock request: asks the lock (with the reason the system shows in its
  // prompt), then records whether the attempt failed and whether Hidden just opened.
  QCoro::Task<> refreshHiddenLock();
  bool hiddenJustOpened() const { return hiddenJustOpened_; }
  void clearHiddenJustOpened() { hiddenJustOpened_ = false; }
  // After a frame that showed Hidden locked on a system without local authentication: opens
  // it without asking, while Hidden is still the current section.
  void openHiddenWithoutLock();
  // The view's item list changed: the selection keeps only the keys still listed.
  void retainListedSelection();
  // Asks the window and its menus to be built again.
  void bumpRevision() { revision_.set(revision_.value() + 1); }
  void dismissBackupCard();
  // The backup prompt's guarded calls run one at a time.
  bool backupPromptBusy() const { return backupPromptBusy_; }
  void setBackupPromptBusy(bool busy) { backupPromptBusy_ = busy; }
  // Expires when the window state is disposed: steps that await check it before going on.
  std::weak_ptr<bool> aliveToken() const { return alive_; }

  // The items an action applies to: the open item (when listed), else the focus item alone
  // while nothing is selected, else the selected items in the order of the view's list.
  WindowItems targetItems() const;
  // 1 while an item is open; else with nothing selected 1 for a focus item, 0 without; else
  // the number of selected keys capped at 2.
  int selectionClass() const;
  // The listed item with this key, if any.
  std::optional<library::MediaEntry> listedItem(const QString& key) const;
  // The file of a library item is missing, or its root is not available.
  bool isUnavailable(const library::MediaEntry& item) const;
  bool isCloudOnly(const library::MediaEntry& item) const;
  bool isLocal(const library::MediaEntry& item) const {
    return !isCloudOnly(item) && !isUnavailable(item);
  }
  // A cloud-only item, a local one the app reads by its file name's extension, and any other.
  bool canOpenItem(const library::MediaEntry& item) const;
  bool contentEmpty() const;
  bool viewerOpen() const { return navigation_.openItem().has_value(); }
  bool inSection(SectionKind kind) const { return navigation_.currentSection().kind() == kind; }

  // ---- library::LibraryWindow ----
  QPointer<QWidget> context() const override { return hostContext(); }
  library::WindowSection currentSection() const override;
  void selectSection(library::WindowSection section) override;
  library::FolderRootsController& folderRoots() override { return services_.folderRoots; }
  kit::MgToastController& toasts() override { return services_.toasts; }
  std::vector<library::LibraryRoot> sidebarRoots() const override;
  bool catalogUploaderBound() const override { return services_.cloud.enabled(); }

 signals:
  // The window should be built again.
  void changed();

 private:
  void rebuild() { emit changed(); }
  QCoro::Task<> loadPreferences();
  void onNavigationChanged();
  void onSelectionChanged();
  void recomputeSelectionRecord();
  void onScanProgress();
  void onHiddenLockChanged();
  void onBackupStatus(const BackupStatus& status);
  QCoro::Task<> readDismissedCard(QString accountId);
  void recomputeBackupCard();
  QCoro::Task<> considerIntro(BackupStatus status);
  void onModalDialogsChanged();
  void writeSection(const LibrarySection& section);

  LibraryWindowServices services_;
  QPointer<QWidget> context_;
  QPointer<QWidget> stack_;
  QPointer<QWidget> mainArea_;
  QPointer<QWidget> filterAnchor_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  SectionNavigation navigation_;
  kit::SelectionModel selection_;
  views::GridController grid_;
  std::unique_ptr<WindowViewState> viewState_;
  LibrarySection lastSection_;
  int zoomStep_ = 2;
  bool preferencesLoaded_ = false;
  bool scanning_ = false;
  bool justScanned_ = false;
  kit::Timer scanTimer_;
  QSet<QString> dismissedNotices_;
  BackupStatus backupStatus_;
  std::optional<QString> backupAccount_;
  std::optional<QString> dismissedBackupNotice_;
  bool dismissedNoticeRead_ = false;
  BackupCardRecord backupCard_;
  std::optional<BackupNotice> backupNotice_;
  views::BackupIntroGate introGate_;
  bool unlockFailed_ = false;
  bool unlockPending_ = false;
  bool hiddenJustOpened_ = false;
  core::ValueNotifier<std::optional<qint64>> albumBeingRenamed_;
  core::ValueNotifier<int> revision_{0};
  SelectionRecord selectionRecord_;
  bool sectionByCommand_ = false;
  bool viewerInfo_ = false;
  int lastViewerIndex_ = 0;
  bool backupPromptBusy_ = false;

  bool started_ = false;
  bool disposed_ = false;
  std::shared_ptr<const std::function<QCoro::Task<bool>()>> undoTask_;
  core::Subscription scanSubscription_;
  core::Subscription changesSubscription_;
  core::Subscription lockSubscription_;
  core::Subscription backupSubscription_;
  QMetaObject::Connection selectionConnection_;
  QMetaObject::Connection navigationConnection_;
  QMetaObject::Connection modalConnection_;
};

}  // namespace vellora::shell
