#pragma once

#include "app/core/stream.h"
#include "app/kit/mg/notice_banner.h"
#include "app/shell/app_root.h"
#include "app/shell/window/library_window_state.h"
#include "app/shell/window/window_collaborators.h"
#include "app/shell/window/window_frame.h"
#include "app/views/hidden/hidden_locked_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vellora::kit {
struct MgDroppedFile;
class SystemFontListener;
class MgFileDropZone;
class MgWindowControl;
class MgPanel;
class MgPlatformShortcuts;
class MgZoomControl;
}  // namespace vellora::kit

namespace vellora::views {
class FilterBar;
class SectionView;
class GridMenuEntries;
class TileThumbnails;
}  // namespace vellora::views

namespace vellora::shell {

class AppMenuBarView;
class MainLayout;
class WindowToolbar;

// The library window: the toolbar, at most one notice, the filter bar and the section's
// content in the content column, between the sidebar and the inspector of the main layout,
// the status bar under them and the viewer over them while an item is open. It builds again
// whenever its state, the sidebar's state, the section's view state, the window layout or the
// revision changes; each build reads its inputs afresh and touches only the controls whose
// values changed.
//
// The window owns its state, its parts and every control it makes; the services, the tile
// pictures and the settings it is given stay the caller's and must outlive it. Dialogs and
// toasts start from the state's host context. UI thread only.
class LibraryWindow : public QWidget {
  Q_OBJECT

 public:
  // `settings` (the app's settings, for the timeline order, the week's first day and the cloud
  // badges) may be null: the defaults hold then.
  LibraryWindow(LibraryWindowServices services, views::TileThumbnails& thumbnails,
                LibraryWindowParts parts, AppSettingsController* settings = nullptr,
                QWidget* parent = nullptr);
  ~LibraryWindow() override;

  LibraryWindowState& state() { return *state_; }
  const WindowFrameInputs& frameInputs() const { return inputs_; }
  const WindowFrameValues& frameValues() const { return values_; }
  // The section title of the last build, without its count.
  const QString& sectionTitleText() const { return sectionTitle_; }
  const QString& windowTitleText() const { return windowTitle_; }
  // The item count the status bar shows: only once the preferences, the roots and the view
  // are loaded, and not over the scanning placeholder.
  std::optional<qint64> statusItemCount() const;
  int builds() const { return builds_; }
  // How many times a change of the system fonts rebuilt the window, from 0.
  int fontRebuilds() const;

  WindowToolbar* toolbar() const { return toolbar_; }
  kit::MgNoticeBanner* notice() const { return notice_; }
  // The key of the notice shown ("window-backup-card" for the backup card).
  const QString& noticeKey() const { return noticeKey_; }
  views::FilterBar* filterBar() const { return filterBar_; }
  kit::MgFileDropZone* dropZone() const { return dropZone_; }
  QWidget* mainArea() const { return mainArea_; }
  MainAreaKind mainAreaKindShown() const { return mainAreaKind_; }
  views::SectionView* sectionView() const { return sectionView_; }
  views::HiddenLockedView* lockedView() const { return lockedView_; }
  MainLayout* mainLayout() const { return mainLayout_; }
  kit::MgPanel* inspector() const { return inspector_; }
  QWidget* stack() const { return stack_; }
  // The key bindings around the stack and the menu bar over them (null when a part supplies
  // its own).
  kit::MgPlatformShortcuts* shortcuts() const { return shortcuts_; }
  AppMenuBarView* menuBar() const { return menuBar_; }
  QWidget* viewerOverlay() const;

  // Builds at once (the window builds itself on every change; tests call it to be sure).
  void build();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void followViewState();
  void onSidebarState(const views::SidebarState& next);
  void onViewState(const views::LibraryViewState& next);
  void readInputs();
  void updateTitle();
  void updateNotice();
  void updateMainArea();
  void updateSectionView();
  void updateViewer();
  void afterFrame();
  void rebuildForFonts();
  void sendFilter(const views::TimelineFilter& filter);
  void onToolbarPressed(const QString& key, QWidget* button);
  QCoro::Task<> addDroppedFolders(std::vector<kit::MgDroppedFile> entries);
  void refreshParts();
  void updateCommands();

  std::unique_ptr<LibraryWindowState> state_;
  views::TileThumbnails& thumbnails_;
  LibraryWindowParts parts_;
  AppSettingsController* settings_;
  views::TimelineOrder lastOrder_ = views::TimelineOrder::newestFirst;
  WindowFrameInputs inputs_;
  WindowFrameValues values_;
  views::SidebarState sidebarState_;
  views::LibraryViewState viewState_;
  bool hasViewState_ = false;
  QString sectionTitle_;
  QString windowTitle_;
  int builds_ = 0;
  bool building_ = false;
  bool afterFrameScheduled_ = false;
  bool lastCloudFlag_ = false;

  kit::SystemFontListener* fontListener_ = nullptr;
  std::unique_ptr<kit::MgWindowControl> windowControl_;
  QWidget* topPadding_ = nullptr;
  QWidget* stack_ = nullptr;
  MainLayout* mainLayout_ = nullptr;
  WindowToolbar* toolbar_ = nullptr;
  QWidget* noticeHost_ = nullptr;
  QPointer<kit::MgNoticeBanner> notice_;
  QString noticeKey_;
  QString noticeMessage_;
  views::FilterBar* filterBar_ = nullptr;
  kit::MgFileDropZone* dropZone_ = nullptr;
  QWidget* mainArea_ = nullptr;
  QWidget* emptyArea_ = nullptr;
  views::SectionView* sectionView_ = nullptr;
  QPointer<views::HiddenLockedView> lockedView_;
  MainAreaKind mainAreaKind_ = MainAreaKind::empty;
  kit::MgPanel* inspector_ = nullptr;
  kit::MgPlatformShortcuts* shortcuts_ = nullptr;
  AppMenuBarView* menuBar_ = nullptr;
  std::unique_ptr<WindowPart> sidebarPart_;
  std::unique_ptr<WindowPart> inspectorPart_;
  std::unique_ptr<WindowPart> statusPart_;
  std::unique_ptr<WindowViewerPart> viewerPart_;
  std::unique_ptr<views::GridMenuEntries> menuEntries_;
  // What the section view was last given, so that a build that changes none of it leaves the
  // view alone.
  std::optional<views::LibraryViewState> sectionViewState_;
  int sectionViewTileSize_ = 0;
  bool sectionViewSkeleton_ = false;
  bool sectionViewFolders_ = false;
  bool sectionViewCloud_ = false;
  kit::QfWeekFirstDay sectionViewWeekFirstDay_ = kit::QfWeekFirstDay::sunday;
  bool sectionViewCloudBadges_ = false;
  QPointer<QWidget> wiredGrid_;
  QString lastNativeTitle_;

  core::Subscription sidebarSubscription_;
  core::Subscription viewSubscription_;
  core::Subscription layoutSubscription_;
  core::Subscription revisionSubscription_;
  core::Subscription settingsSubscription_;
  WindowViewState* followedView_ = nullptr;
};

}  // namespace vellora::shell
