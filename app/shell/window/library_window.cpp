/*
 * Builds one library window over the state it owns and keeps the controls in step with it. The
 * constructor creates the lasting controls, subscribes to the sources and then starts the state.
 * From then on the sources' listeners store what they brought and call build(), which reads the
 * inputs afresh, derives the frame's values and hands them to the toolbar, notice, main area,
 * viewer and menus. User actions go the other way, to the state, its services or the current view,
 * and come back as changes. Corrections that change navigation wait for afterFrame(), because
 * build() ignores calls made while it runs.
 */
#include "app/shell/window/library_window.h"

#include "app/backup/status/backup_status_texts.h"
#include "app/kit/mg/after_frame.h"
#include "app/kit/mg/dropped_file.h"
#include "app/kit/mg/file_drop_zone.h"
#include "app/kit/mg/notice_banner.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/panel.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/mg/platform_shortcuts.h"
#include "app/kit/mg/window_drag_area.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/system_fonts.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/folder_roots_controller.h"
#include "app/library/unavailable_root_notice.h"
#include "app/shell/menu/app_menu_bar_view.h"
#include "app/shell/menu/window_commands.h"
#include "app/shell/start_trace.h"
#include "app/shell/window/main_layout.h"
#include "app/shell/window/window_actions.h"
#include "app/shell/window/window_context_menus.h"
#include "app/shell/window/window_inspector_part.h"
#include "app/shell/window/window_part_stand_ins.h"
#include "app/shell/window/window_sidebar_part.h"
#include "app/shell/window/window_status_bar_part.h"
#include "app/shell/window/window_toolbar.h"
#include "app/shell/window_layout_controller.h"
#include "app/shell/window_service.h"
#include "app/views/filter/filter_bar.h"
#include "app/views/grid/count_message.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_menu_entries.h"
#include "app/views/hidden/hidden_locked_view.h"
#include "app/views/hidden/hidden_section_notice.h"
#include "app/views/section/calendar_section.h"
#include "app/views/section/section_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vellora::shell {

namespace {

// The window's stack: every child fills it (the column, and the viewer above it).
class WindowFillStack final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Runs only when the stack itself is resized, and sizes hidden children as well. A child added
  // or shown later has to be given its geometry by whoever shows it, as updateViewer does.
  void resizeEvent(QResizeEvent*) override {
    for (QObject* child : children()) {
      if (auto* widget = qobject_cast<QWidget*>(child)) widget->setGeometry(rect());
    }
  }
};

// The main area's keys: Backspace, Delete and Command+Backspace trash the selection (repeats
// too), Escape deselects. Keys the content handles never get here.
class WindowKeyLayer final : public QWidget {
 public:
  WindowKeyLayer(LibraryWindowState& state, QWidget* parent) : QWidget(parent), state_(state) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Delete on the keypad carries KeypadModifier; with that bit masked out, mods is NoModifier
    // and the key counts like the one on the main block.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool trashKey = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // Qt reports Command as Control on Apple systems, so one test serves both.
    const bool command = mods == Qt::ControlModifier;
    // Command goes with Backspace only: Command+Delete and Shift+Backspace fall through to the
    // base class.
    if (trashKey && (mods == Qt::NoModifier || (event->key() == Qt::Key_Backspace && command))) {
      const WindowActions actions = windowActions(state_);
      // The actions are worked out anew for each press, so they fit the selection of that moment.
      // An empty trash means there is nothing to do, yet the key is still accepted and goes no
      // further.
      if (actions.trash) actions.trash();
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
      const WindowActions actions = windowActions(state_);
      if (actions.deselectAll) actions.deselectAll();
      event->accept();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  LibraryWindowState& state_;
};

// The grid's context menu: the window's item menu for the clicked items.
class WindowGridMenu final : public views::GridMenuEntries {
 public:
  explicit WindowGridMenu(LibraryWindowState& state) : state_(state) {}
  // Called with the items the menu is for; the list is copied into the window's own item type, so
  // the entries do not depend on the caller's list.
  std::vector<kit::AppMenuEntry> entriesFor(const QList<library::MediaEntry>& items) override {
    return itemContextMenu(state_, WindowItems(items.begin(), items.end()));
  }

 private:
  LibraryWindowState& state_;
};

// Stacks the children without gaps and makes the column their parent, so they may be created
// without one. The child at stretchIndex takes the spare height and the others keep their own;
// with four children and index 3, the last one grows.
QWidget* columnOf(QWidget* parent, QList<QWidget*> children, int stretchIndex) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < children.size(); ++i)
    layout->addWidget(children[i], i == stretchIndex ? 1 : 0);
  return column;
}

}  // namespace

// The order matters. The state comes first, since the controls are built over it; the part
// factories receive this window while it is still under construction, with the state in place but
// the main layout not yet made. Subscriptions follow once the controls exist, because their
// listeners call build(), which uses them without null checks.
LibraryWindow::LibraryWindow(LibraryWindowServices services, views::TileThumbnails& thumbnails,
                             LibraryWindowParts parts, AppSettingsController* settings,
                             QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails), parts_(std::move(parts)), settings_(settings) {
  setObjectName(QStringLiteral("libraryWindow"));
  // The services are moved into the state here, so the code below reads them through s and not
  // through the parameter.
  state_ = std::make_unique<LibraryWindowState>(std::move(services), this);
  LibraryWindowState& state = *state_;
  const LibraryWindowServices& s = state.services();
  // Seeded with the present order, so a later settings change that leaves the order alone sends no
  // OrderChanged to the view.
  if (settings_) lastOrder_ = settings_->state().timelineOrder;

  // Structure, outermost first: background (painted), top padding, the stack.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  topPadding_ = new QWidget(this);
  topPadding_->setFixedHeight(0);
  outer->addWidget(topPadding_);
  stack_ = new WindowFillStack(this);
  stack_->setObjectName(QStringLiteral("window-stack"));
  outer->addWidget(stack_, 1);
  state.setStackContext(stack_);

  // The content column: toolbar, notice, filter bar, main area.
  windowControl_ = std::make_unique<kit::QtWindowControl>(this);
  // The callbacks reach the state when they are pressed and not now, so they act on the section
  // and zoom of that moment.
  toolbar_ = new WindowToolbar(
      windowControl_.get(),
      {.toggleSidebar =
           [this] {
             auto toggling = state_->services().layout.toggleSidebar();
             Q_UNUSED(toggling);
           },
       .pressed = [this](const QString& key, QWidget* button) { onToolbarPressed(key, button); },
       .setZoomStep = [this](int step) { state_->selectZoomStep(step); },
       .renameAlbum =
           [this](const QString& name) {
             // The section is read when the new name arrives. If the user has left the album by
             // then, the name is dropped instead of going to another section.
             const LibrarySection section = state_->navigation().currentSection();
             if (section.kind() != SectionKind::album) return;
             auto renaming =
                 state_->services().albums.rename(state_->hostContext(), section.albumId(), name);
             Q_UNUSED(renaming);
           }});
  noticeHost_ = new QWidget;
  noticeHost_->setObjectName(QStringLiteral("window-notice"));
  auto* noticeLayout = new QVBoxLayout(noticeHost_);
  noticeLayout->setContentsMargins(0, 0, 0, 0);
  filterBar_ = new views::FilterBar([this](const views::TimelineFilter& f) { sendFilter(f); });

  mainArea_ = new WindowKeyLayer(state, nullptr);
  mainArea_->setObjectName(QStringLiteral("window-main-area"));
  // Three areas share this layout, one visible at a time: the empty one, the section view, and the
  // lock view that updateMainArea adds when needed. The empty one is added first, so it is the
  // current one until the first build chooses.
  auto* areas = new QStackedLayout(mainArea_);
  emptyArea_ = new QWidget;
  emptyArea_->setObjectName(QStringLiteral("window-main-empty"));
  areas->addWidget(emptyArea_);
  sectionView_ = new views::SectionView(state.selection(), thumbnails_, &state.gridController());
  areas->addWidget(sectionView_);
  state.setMainArea(mainArea_);
  const auto texts = l10n::AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  dropZone_ = new kit::MgFileDropZone(mainArea_, texts->dropFolderToAdd(),
                                      [this](std::vector<kit::MgDroppedFile> files, QPointF) {
                                        auto adding = addDroppedFolders(std::move(files));
                                        Q_UNUSED(adding);
                                      });
  // Index 3 is the drop zone, which wraps the main area: it takes the height that the toolbar,
  // notice and filter bar leave.
  QWidget* content = columnOf(nullptr, {toolbar_, noticeHost_, filterBar_, dropZone_}, 3);
  content->setObjectName(QStringLiteral("window-content"));

  // The panes and the status bar.
  sidebarPart_ = parts_.sidebar ? parts_.sidebar(*this, nullptr)
                                : std::make_unique<WindowSidebarPart>(*this, this);
  // Without parts of their own, the inspector and the status bar read no library index.
  const WindowInspectorSources noIndex{.settings = settings_};
  // As with the sidebar, a factory given in parts_ replaces the built-in part. Whichever is used,
  // the window owns it and talks to it only through widget() and refresh().
  inspectorPart_ = parts_.inspectorBody ? parts_.inspectorBody(*this, nullptr)
                                        : std::make_unique<WindowInspectorPart>(*this, noIndex);
  statusPart_ = parts_.statusBar ? parts_.statusBar(*this, nullptr)
                                 : std::make_unique<WindowStatusBarPart>(*this, noIndex);
  inspector_ = new kit::MgPanel(
      texts->inspectorPanelTitle(),
      [this] {
        auto toggling = state_->services().layout.toggleInspector();
        Q_UNUSED(toggling);
      },
      inspectorPart_->widget());
  inspector_->setObjectName(QStringLiteral("window-inspector"));
  const MgWindowLayout& layout = s.layout.layout();
  // The callbacks below outlive the constructor, so they hold the controller by pointer instead of
  // going through the local references. The layout controller must outlive mainLayout_.
  WindowLayoutController* controller = &s.layout;
  mainLayout_ = new MainLayout(
      sidebarPart_->widget(), content, inspector_,
      {layout.sidebarWidth, layout.inspectorWidth, layout.sidebarVisible, layout.inspectorVisible},
      {.setSidebarWidth = [controller](double w) { Q_UNUSED(controller->setSidebarWidth(w)); },
       .setInspectorWidth = [controller](double w) { Q_UNUSED(controller->setInspectorWidth(w)); },
       .setSidebarVisible = [controller](bool v) { Q_UNUSED(controller->setSidebarVisible(v)); },
       .setInspectorVisible =
           [controller](bool v) { Q_UNUSED(controller->setInspectorVisible(v)); }});
  // Index 0 is the main layout, so the status bar keeps its own height at the bottom.
  QWidget* column = columnOf(stack_, {mainLayout_, statusPart_->widget()}, 0);
  column->setObjectName(QStringLiteral("window-column"));
  viewerPart_ = parts_.viewer ? parts_.viewer(*this, stack_)
                              : std::make_unique<ViewerPlaceholder>(*this, stack_);
  // A factory may have chosen another parent; the viewer has to be a child of the stack to be
  // resized with it and to lie above the column. It stays hidden until updateViewer finds an open
  // item.
  viewerPart_->widget()->setParent(stack_);
  viewerPart_->widget()->hide();
  menuEntries_ = std::make_unique<WindowGridMenu>(state);

  // Subscriptions: the sidebar, the window layout, the revision, the state, the settings.
  sidebarState_ = s.sidebar.state();
  // Starts from the state just copied, so onSidebarState reacts to a switch of the cloud and not
  // to the first state it hears of.
  lastCloudFlag_ = sidebarState_.cloudCatalogActive;
  sidebarSubscription_ =
      s.sidebar.states().listen([this](const views::SidebarState& next) { onSidebarState(next); });
  layoutSubscription_ = s.layout.layoutChanges().listen([this](const MgWindowLayout&) { build(); });
  revisionSubscription_ = state.revision().changes().listen([this](int) { build(); });
  // The state may have put another view in place, so the window follows that one before it builds;
  // otherwise the build would show the old view's items.
  connect(&state, &LibraryWindowState::changed, this, [this] {
    followViewState();
    build();
  });
  // A selection change refreshes just the sidebar, inspector and status bar; this connection does
  // not run a whole build.
  connect(&state.selection(), &kit::SelectionModel::changed, this, &LibraryWindow::refreshParts);
  // Only a changed order goes on to the view, but every settings change builds, as the first day
  // of the week and the cloud badges are read there. Without settings, defaults are used.
  if (settings_) {
    settingsSubscription_ = settings_->states().listen([this](const AppSettingsState& next) {
      if (next.timelineOrder != lastOrder_) {
        lastOrder_ = next.timelineOrder;
        if (WindowViewState* view = state_->viewState()) {
          view->add(views::OrderChanged{next.timelineOrder});
        }
      }
      build();
    });
  }
  // With a factory here, shortcuts_ and menuBar_ stay null, and updateCommands leaves menus and
  // bindings to whoever made them.
  if (parts_.menuBarAndBindings) {
    parts_.menuBarAndBindings(*this);
  } else {
    // The menu bar over the stack, the key bindings around it; both follow every build.
    WindowCommands commands =
        windowCommands(state, this, layout.inspectorVisible, layout.sidebarVisible);
    shortcuts_ =
        new kit::MgPlatformShortcuts(commands.bindings, std::move(commands.actions), stack_, this);
    shortcuts_->setObjectName(QStringLiteral("window-shortcuts"));
    menuBar_ = new AppMenuBarView(std::move(commands.menus), shortcuts_, this);
    menuBar_->setObjectName(QStringLiteral("window-menu-bar"));
    outer->addWidget(menuBar_, 1);
    kit::OverlayHost::install(this);
  }

  // Fonts follow the system's: every change of them builds the window again.
  fontListener_ = new kit::SystemFontListener([this] { rebuildForFonts(); }, this);

  // Started last, so changes it sets off find their listeners in place. The view is then followed
  // once more, which does nothing if a listener has already done it, and the first build fills the
  // controls.
  state.start();
  followViewState();
  build();
}

// Everything that can call back into the window is cut off first, then the state is disposed, then
// the controls and parts go while the state object still exists. Leaving this to the members and
// to Qt's parent chain would delete the child widgets after the members they read.
LibraryWindow::~LibraryWindow() {
  delete fontListener_;
  fontListener_ = nullptr;
  sidebarSubscription_.cancel();
  viewSubscription_.cancel();
  layoutSubscription_.cancel();
  revisionSubscription_.cancel();
  settingsSubscription_.cancel();
  // Qt would drop these connections only in the base destructor; until then a signal sent during
  // dispose() would start a build on a half-dismantled window.
  disconnect(state_.get(), nullptr, this, nullptr);
  disconnect(&state_->selection(), nullptr, this, nullptr);
  state_->dispose();
  // The controls go before the state they read.
  delete stack_;
  // A null stack makes build() and refreshParts() return at once, should anything still call them.
  stack_ = nullptr;
  sidebarPart_.reset();
  inspectorPart_.reset();
  statusPart_.reset();
  viewerPart_.reset();
}

QWidget* LibraryWindow::viewerOverlay() const {
  return viewerPart_ ? viewerPart_->widget() : nullptr;
}

int LibraryWindow::fontRebuilds() const {
  return fontListener_ ? fontListener_->rebuilds() : 0;
}

// No value means the count is not known yet, which differs from zero: a loaded section without
// items gives 0. The inputs and derived values are those of the last build, the items those of the
// last view state.
std::optional<qint64> LibraryWindow::statusItemCount() const {
  if (!inputs_.preferencesLoaded || !values_.rootsLoaded || !hasViewState_ || !viewState_.loaded ||
      values_.scanningPlaceholder) {
    return std::nullopt;
  }
  return qint64(viewState_.items.size());
}

void LibraryWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kit::QfPalette::of(this).background().toQColor());
}

// Each show builds again, so visibility and title are brought up to date with what changed while
// the window was hidden.
void LibraryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  build();
}

// ---- inputs ----

void LibraryWindow::followViewState() {
  // Views are told apart by address: the same one returns early and keeps its subscription. For
  // another one the old subscription is cancelled before the new state is taken, so the old view
  // can't overwrite it.
  WindowViewState* view = state_->viewState();
  if (view == followedView_) return;
  followedView_ = view;
  viewSubscription_.cancel();
  // viewState_ keeps the old view's contents when there is no new view, so readers must check
  // hasViewState_ before using it.
  hasViewState_ = false;
  if (!view) return;
  // Copied by hand, so the next build has a state without waiting for the view's first change.
  viewState_ = view->state();
  hasViewState_ = true;
  viewSubscription_ =
      view->states().listen([this](const views::LibraryViewState& next) { onViewState(next); });
}

void LibraryWindow::onViewState(const views::LibraryViewState& next) {
  // Compared before viewState_ is overwritten. The selection is matched to the list only when the
  // items differ; a change of loading state or filter alone leaves it as it is.
  const bool newItems = !(next.items == viewState_.items);
  viewState_ = next;
  hasViewState_ = true;
  if (newItems) state_->retainListedSelection();
  build();
}

// The new state is stored first, because the steps below can set off builds that read it. Only a
// switch of the cloud flag needs more than a build, and a switch off needs the most: leave the
// cloud trash, then clear the cloud filters.
void LibraryWindow::onSidebarState(const views::SidebarState& next) {
  sidebarState_ = next;
  if (next.cloudCatalogActive != lastCloudFlag_) {
    lastCloudFlag_ = next.cloudCatalogActive;
    if (!next.cloudCatalogActive) {
      // The cloud trash and the cloud filters mean nothing without the cloud.
      if (state_->inSection(SectionKind::cloudTrash)) {
        state_->navigation().selectSection(LibrarySection::of(SectionKind::timeline));
      }
      // Leaving the cloud trash can change the view, so the filter checked next must be read from
      // the view now in use.
      followViewState();
      if (hasViewState_) {
        const views::TimelineFilter& filter = viewState_.filter;
        // If either field is set, both go back to all; the other fields are handed over as nullopt
        // and not given a new value here.
        if (filter.where != views::TimelineWhere::all ||
            filter.backup != views::TimelineBackup::all) {
          sendFilter(filter.copyWith(std::nullopt, std::nullopt, views::TimelineWhere::all,
                                     views::TimelineBackup::all));
        }
      }
    }
    // Done for a switch in either direction, on or off.
    state_->bumpRevision();
  }
  build();
}

// Gathers what a frame depends on into inputs_ and derives values_ from it. Both stay until the
// next call, so toolbar presses and the status count work with the values of the last reading.
void LibraryWindow::readInputs() {
  LibraryWindowState& state = *state_;
  const MgWindowLayout& layout = state.services().layout.layout();
  const kit::MgTargetPlatform platform = kit::targetPlatformOf(this);
  inputs_.section = state.navigation().currentSection();
  // Points into this window's own copy, as does the sidebar below, so both pointers stay good when
  // those copies are assigned anew. Null means there is no view.
  inputs_.view = hasViewState_ ? &viewState_ : nullptr;
  inputs_.sidebar = &sidebarState_;
  inputs_.viewerOpen = state.viewerOpen();
  inputs_.preferencesLoaded = state.preferencesLoaded();
  inputs_.scanning = state.scanning();
  inputs_.justScanned = state.justScanned();
  inputs_.onLinux = platform == kit::MgTargetPlatform::linuxDesktop;
  inputs_.onApple = kit::isAppleTarget(platform);
  // This system draws the window's title bar itself: the content never runs under it.
  inputs_.customTitleStrip = false;
  inputs_.sidebarVisible = layout.sidebarVisible;
  inputs_.inspectorVisible = layout.inspectorVisible;
  inputs_.selectionClass = state.selectionClass();
  // Comes last, as it works from the inputs set above.
  values_ = deriveFrameValues(inputs_);
}

// ---- the build ----

void LibraryWindow::build() {
  // A call made while a build runs is dropped and not queued, so nothing inside a build may count
  // on a nested one. The other two checks cover the time when the window is being taken down.
  if (building_ || !state_ || !stack_) return;
  building_ = true;
  ++builds_;
  readInputs();
  LibraryWindowState& state = *state_;
  const auto texts = l10n::AppLocalizations::of(this);

  // The strip's 28 pixels are needed only with a custom title strip off Apple systems; with
  // customTitleStrip false the height comes to 0.
  topPadding_->setFixedHeight(inputs_.customTitleStrip && !inputs_.onApple ? 28 : 0);
  const MgWindowLayout& layout = state.services().layout.layout();
  mainLayout_->setValues(
      {layout.sidebarWidth, layout.inspectorWidth, layout.sidebarVisible, layout.inspectorVisible});

  // The toolbar model below takes this title, so it is worked out first.
  sectionTitle_ = sectionTitle(*texts, inputs_, values_);
  updateTitle();

  WindowToolbarModel toolbar;
  toolbar.leadingGap = !inputs_.sidebarVisible && inputs_.customTitleStrip && inputs_.onApple;
  toolbar.sidebarVisible = inputs_.sidebarVisible;
  toolbar.albumTitle = inputs_.section.kind() == SectionKind::album;
  toolbar.title = sectionTitle_;
  // The count waits for the album to be loaded, so a list still on its way is not shown as a
  // number.
  if (toolbar.albumTitle && hasViewState_ && viewState_.loaded) {
    toolbar.albumCount = views::countMessage(qint64(viewState_.items.size()), texts.get());
  }
  toolbar.trailing = trailingToolbar(inputs_, values_);
  toolbar.zoomStep = state.zoomStep();
  toolbar_->setModel(toolbar);
  // Taken after setModel, so the anchor is the filter button of the new model; menus for the
  // filter are placed by it.
  state.setFilterAnchor(toolbar_->control(kFilterKey));

  updateNotice();
  const views::TimelineFilter filter = hasViewState_ ? viewState_.filter : views::TimelineFilter{};
  // A filter chosen in the bar goes to the view and comes back here through its state. It then
  // equals the bar's own, and the bar is left alone.
  if (!(filterBar_->filter() == filter)) filterBar_->setFilter(filter);
  updateMainArea();
  updateViewer();
  updateCommands();
  // Must be lowered before refreshParts(), which returns at once while a build is running.
  building_ = false;
  refreshParts();

  // Three cases may need a change of section, lock or open item, which can't be made here since
  // the builds they set off would be dropped. The third holds for as long as a viewer is open on a
  // loaded list, so its item is checked after each such build.
  const bool needsAfterFrame =
      (values_.hiddenLocked && inputs_.onLinux) ||
      (inputs_.section.kind() == SectionKind::album && hasViewState_ && viewState_.albumMissing) ||
      (inputs_.viewerOpen && hasViewState_ && viewState_.loaded);
  if (needsAfterFrame && !afterFrameScheduled_) {
    afterFrameScheduled_ = true;
    // At most one call is pending. The flag is lowered before afterFrame() runs, so a build it
    // sets off can schedule the next one.
    kit::runAfterFrame(this, [this] {
      afterFrameScheduled_ = false;
      afterFrame();
    });
  }
}

void LibraryWindow::rebuildForFonts() {
  // A build alone is not enough: controls such as the section view and the filter bar are skipped
  // when their values are unchanged, and a font is not one of those values.
  build();
  // Sizes measured with the old fonts are measured again and every control is drawn again.
  for (QWidget* widget : findChildren<QWidget*>()) {
    widget->updateGeometry();
    widget->update();
  }
  updateGeometry();
  update();
}

void LibraryWindow::updateCommands() {
  if (!shortcuts_ || !menuBar_) return;
  const MgWindowLayout& layout = state_->services().layout.layout();
  WindowCommands commands =
      windowCommands(*state_, this, layout.inspectorVisible, layout.sidebarVisible);
  // The actions are replaced before the bindings, so the new bindings find their actions in place.
  shortcuts_->setActions(std::move(commands.actions));
  shortcuts_->setBindings(std::move(commands.bindings));
  menuBar_->setModel(std::move(commands.menus));
}

// Calls during a build are ignored because build() refreshes the parts itself at its end, when all
// values are settled.
void LibraryWindow::refreshParts() {
  if (building_ || !stack_) return;
  if (sidebarPart_) sidebarPart_->refresh();
  if (inspectorPart_) inspectorPart_->refresh();
  if (statusPart_) statusPart_->refresh();
}

void LibraryWindow::updateTitle() {
  const auto texts = l10n::AppLocalizations::of(this);
  windowTitle_ = nativeWindowTitle(*texts, inputs_, values_);
  WindowService& service = state_->services().window;
  // Compared with the title the native window really has, so one changed elsewhere is set again.
  // Before there is a window, the last title sent stands in and keeps the same text from being
  // sent twice.
  const QString current = service.window() ? service.window()->windowTitle() : lastNativeTitle_;
  if (windowTitle_ == current) return;
  lastNativeTitle_ = windowTitle_;
  auto setting = service.setTitle(windowTitle_);
  Q_UNUSED(setting);
}

// Shows at most one notice. A notice about Hidden comes first, then an unavailable folder root,
// then the backup card, which appears only in the timeline. The key says which notice it is and is
// what a dismissal remembers; an empty key means none.
void LibraryWindow::updateNotice() {
  LibraryWindowState& state = *state_;
  const auto texts = l10n::AppLocalizations::of(this);
  QString key;
  QString message;
  kit::QfIcons icon = kit::QfIcons::warning;
  std::optional<QString> actionLabel;
  std::function<void()> action;
  const WindowHiddenLock& lock = state.services().hiddenLock;
  if (const auto hidden = views::hiddenSectionNotice(
          *texts, inputs_.section, inputs_.onLinux, lock.unlocked().value(),
          lock.openedUnsecured().value(), state.dismissedNotices())) {
    key = hidden->id;
    message = hidden->message;
  } else {
    library::DismissedNoticeKeys dismissed;
    for (const QString& id : state.dismissedNotices()) dismissed.add(id);
    if (const auto root = library::unavailableRootNotice(*texts, sidebarState_.roots, dismissed)) {
      key = root->key;
      message = root->message;
    } else if (inputs_.section.kind() == SectionKind::timeline && state.backupNotice()) {
      key = QStringLiteral("window-backup-card");
      const BackupCardKind kind = state.backupNotice()->kind;
      // The text depends on the clock, so the card's message can differ between builds even when
      // its kind and status stay the same.
      message = backup::backupCardMessage(
          backup::BackupTextContext::of(this, state.services().backup.timeFormat()), kind,
          state.backupStatus(), state.services().timers.clock().now());
      if (kind == BackupCardKind::signIn) {
        actionLabel = texts->backupSignIn();
        icon = kit::QfIcons::person;
        action = [this] {
          auto signing = state_->services().dialogs.signIn(state_->hostContext());
          Q_UNUSED(signing);
        };
      } else {
        actionLabel = texts->settingsEllipsis();
        icon = kit::QfIcons::cloudStorageUpload;
        action = [this] { openSettings(*state_, WindowSettingsSection::backup); };
      }
    }
  }
  // The same notice with the same text keeps its banner. If the key is wanted but the banner is
  // gone, it is made again; with no key before and none now, there is nothing to do.
  if (key == noticeKey_ && message == noticeMessage_ && (notice_ || key.isEmpty())) return;
  noticeKey_ = key;
  noticeMessage_ = message;
  delete notice_.data();
  if (key.isEmpty()) return;
  const bool backupCard = key == QStringLiteral("window-backup-card");
  notice_ = new kit::MgNoticeBanner(
      message, icon,
      [this, key, backupCard] {
        // The backup card is dismissed through the state, which supplies it. For the others the
        // key joins the dismissed set, which the next build reads when it picks a notice.
        if (backupCard) {
          state_->dismissBackupCard();
        } else {
          state_->dismissedNotices().insert(key);
        }
        build();
      },
      actionLabel, action, noticeHost_);
  notice_->setObjectName(backupCard ? key : QStringLiteral("window-notice-banner"));
  noticeHost_->layout()->addWidget(notice_);
  notice_->show();
}

void LibraryWindow::updateMainArea() {
  LibraryWindowState& state = *state_;
  const MainAreaKind kind = mainAreaKind(inputs_, values_);
  auto* areas = static_cast<QStackedLayout*>(mainArea_->layout());
  // The lock view lives only while the lock is shown. Coming back to Hidden makes another, which
  // reads afresh whether to prompt at once.
  if (kind != MainAreaKind::locked && lockedView_) {
    delete lockedView_.data();
  }
  mainAreaKind_ = kind;
  switch (kind) {
    case MainAreaKind::empty:
      areas->setCurrentWidget(emptyArea_);
      break;
    case MainAreaKind::locked:
      if (!lockedView_) {
        lockedView_ =
            new views::HiddenLockedView({.onUnlock =
                                             [this] {
                                               auto refreshing = state_->refreshHiddenLock();
                                               Q_UNUSED(refreshing);
                                             },
                                         .promptOnShow = state.unlockPending(),
                                         .onPromptShown = [this] { state_->clearUnlockPending(); },
                                         .lastAttemptFailed = state.unlockFailed()},
                                        mainArea_);
        areas->addWidget(lockedView_);
      }
      // Needed on every build: the value given to the constructor is that of the first one, and an
      // unlock attempt may fail while the view stays up.
      lockedView_->setLastAttemptFailed(state.unlockFailed());
      areas->setCurrentWidget(lockedView_);
      break;
    case MainAreaKind::content:
      // The inputs are set before the view becomes current, so it does not come up with the
      // contents of another section.
      updateSectionView();
      areas->setCurrentWidget(sectionView_);
      break;
  }
}

void LibraryWindow::updateSectionView() {
  LibraryWindowState& state = *state_;
  // Without a view state the section view keeps its earlier inputs.
  if (!hasViewState_) return;
  const int tile = tileEdgeOfZoomStep(state.zoomStep());
  const kit::QfWeekFirstDay weekFirstDay =
      settings_ ? settings_->state().weekFirstDay : kit::QfWeekFirstDay::sunday;
  const bool cloudBadges = settings_ && settings_->state().cloudBadges;
  // Builds run for many reasons that don't touch the content, so the last inputs are remembered
  // field by field and set again only when one differs. A new input of the section view has to be
  // added to this comparison, to the copies below and to the inputs themselves.
  const bool changed =
      !sectionViewState_ || !(*sectionViewState_ == viewState_) || sectionViewTileSize_ != tile ||
      sectionViewSkeleton_ != values_.scanningPlaceholder ||
      sectionViewFolders_ != values_.hasRoots ||
      sectionViewCloud_ != sidebarState_.cloudCatalogActive ||
      sectionViewWeekFirstDay_ != weekFirstDay || sectionViewCloudBadges_ != cloudBadges;
  if (changed) {
    sectionViewState_ = viewState_;
    sectionViewTileSize_ = tile;
    sectionViewSkeleton_ = values_.scanningPlaceholder;
    sectionViewFolders_ = values_.hasRoots;
    sectionViewCloud_ = sidebarState_.cloudCatalogActive;
    sectionViewWeekFirstDay_ = weekFirstDay;
    sectionViewCloudBadges_ = cloudBadges;
    views::SectionViewInputs in;
    in.state = viewState_;
    in.tileSize = tile;
    // Read only when the inputs are set; the passing of time alone does not count as a change.
    in.now = state.services().timers.clock().now().toLocalTime();
    in.hasFolders = values_.hasRoots;
    in.showSkeletonWhenEmpty = values_.scanningPlaceholder;
    in.cloudCatalogActive = sidebarState_.cloudCatalogActive;
    in.weekFirstDay = weekFirstDay;
    in.cloudBadges = cloudBadges;
    // The view is looked up when the callback runs, since a change of section may have put another
    // in place. With no view the request is dropped, as in the two day callbacks below.
    in.onRetry = [this] {
      if (WindowViewState* view = state_->viewState()) view->add(views::RetryRequested{});
    };
    in.onClearFilters = [this] { sendFilter(views::TimelineFilter{}); };
    in.onSelectDay = [this](const QDateTime& day) {
      if (WindowViewState* view = state_->viewState()) view->add(views::DaySelected{day});
    };
    in.onShowMonth = [this](const QDateTime& day) {
      if (WindowViewState* view = state_->viewState()) view->add(views::MonthShown{day});
    };
    in.onAddFolder = [this] {
      auto adding = addFolder(*state_);
      Q_UNUSED(adding);
    };
    sectionView_->setInputs(std::move(in));
  }
  views::DesktopMediaGrid* grid = sectionView_->grid();
  // The section view may have no grid at the moment, and may have another one after new inputs.
  if (!grid) return;
  // Each grid is wired once, when it is first seen; the callbacks then read the state at the time
  // of use and need no renewal on later builds.
  if (grid != wiredGrid_) {
    wiredGrid_ = grid;
    grid->setActivateItem([this](const library::MediaEntry& item) { openItem(*state_, item); });
    grid->setMenuEntries(menuEntries_.get());
    grid->setUnavailable([this](const QString& key) {
      const std::optional<library::MediaEntry> item = state_->listedItem(key);
      // A key that is no longer listed gives false, so an item on its way out is not marked as
      // unavailable.
      return item && state_->isUnavailable(*item);
    });
    // Items in Hidden and in the cloud trash can't be dragged out of the window.
    const bool allowed =
        !state.inSection(SectionKind::hidden) && !state.inSection(SectionKind::cloudTrash);
    grid->setDragOutEnabled(allowed);
    if (state.sectionByCommand()) {
      // A section chosen by a key or a menu takes the keys at once: its grid gets the focus
      // once it is on screen.
      kit::runAfterFrame(grid, [this, grid] {
        grid->setFocus(Qt::OtherFocusReason);
        state_->clearSectionByCommand();
      });
    }
  }
}

// Brings the viewer in line with the open item: finds its place in the list and shows that index,
// or hides the viewer. It reads navigation but does not change it; afterFrame() does that when the
// open item has gone.
void LibraryWindow::updateViewer() {
  QWidget* overlay = viewerOverlay();
  if (!overlay) return;
  const std::optional<QString>& open = state_->navigation().openItem();
  if (!open || !hasViewState_) {
    // Traced only when the viewer was up, so the many builds without an open item leave no trace.
    if (overlay->isVisible()) startTrace(QStringLiteral("viewer closed"));
    overlay->hide();
    return;
  }
  const views::SectionItems& items = viewState_.items;
  std::optional<int> index;
  const library::ItemKey wanted = library::ItemKey::of(*open);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].hasKey(wanted)) {
      index = int(i);
      break;
    }
  }
  if (!index) {
    // While loading, a missing item may still come, so the viewer waits hidden. The check for an
    // empty list also keeps the clamp below from getting an upper bound of -1, under its lower
    // bound.
    if (!viewState_.loaded || items.empty()) {
      overlay->hide();
      return;
    }
    // The open item has left a loaded list, so the viewer shows what now stands at its last place:
    // with last index 5 and four items left, the clamp gives 3. The last index itself is left
    // alone, as afterFrame() uses it to pick the same item.
    index = std::clamp(state_->lastViewerIndex(), 0, int(items.size()) - 1);
  } else {
    state_->setLastViewerIndex(*index);
  }
  viewerPart_->show(items, *index);
  // The stack sizes its children only when it is resized, so the viewer is fitted here each time
  // it is shown.
  overlay->setGeometry(stack_->rect());
  if (!overlay->isVisible()) startTrace(QStringLiteral("viewer open"));
  overlay->show();
  overlay->raise();
}

void LibraryWindow::afterFrame() {
  // The frame passed since the call was scheduled, and the state may have been unmounted in the
  // meantime.
  if (!state_ || !state_->mounted()) return;
  LibraryWindowState& state = *state_;
  // Read again for the same reason: what called for this run may have changed or been settled by
  // now.
  readInputs();
  // Linux has no local authentication: Hidden opens without a lock screen.
  if (values_.hiddenLocked && inputs_.onLinux) state.openHiddenWithoutLock();
  // An album that no longer exists leaves for the timeline.
  if (inputs_.section.kind() == SectionKind::album && hasViewState_ && viewState_.albumMissing) {
    state.navigation().selectSection(LibrarySection::of(SectionKind::timeline));
    // The section has just changed, so the check of the open item below would work on the old
    // album's list.
    return;
  }
  const std::optional<QString> open = state.navigation().openItem();
  if (!open || !hasViewState_ || !viewState_.loaded) return;
  // The usual case with a viewer open: the item is still listed and nothing needs correcting.
  if (state.listedItem(*open)) return;
  const views::SectionItems& items = viewState_.items;
  if (items.empty()) {
    state.navigation().clearOpenItem();
    return;
  }
  // The item that moved into the gap is opened, or the new last one. Removing index 1 of three
  // leaves two, and the clamp gives 1, the former third item; removing index 2 gives 1 as well,
  // the one before it.
  const int index = std::clamp(state.lastViewerIndex(), 0, int(items.size()) - 1);
  const QString key = items[std::size_t(index)].key();
  // The selection moves to the neighbour before it is opened, so neither is left on the item that
  // has gone.
  state.selection().setSelection({}, key, key);
  state.navigation().setOpenItem(key);
}

// Maps a toolbar key to its action; a key not listed here does nothing. Folder keys use the
// section and root of the last reading of the inputs, the one the buttons on screen were made
// from.
void LibraryWindow::onToolbarPressed(const QString& key, QWidget* button) {
  LibraryWindowState& state = *state_;
  // QCoro tasks start when they are called and run on after the handle is dropped, so detaching
  // only gives up waiting for the end.
  const auto detach = [](QCoro::Task<> task) { Q_UNUSED(task); };
  if (key == kAlbumMoreKey) {
    // The menu can still be open when the toolbar goes; the guarded pointer then turns null and
    // the callback returns false.
    const QPointer<WindowToolbar> toolbar = toolbar_;
    detach(showToolbarAlbumMenu(state, button,
                                [toolbar] { return toolbar && toolbar->startTitleEditor(); }));
  } else if (key == kRestoreKey) {
    restoreFromCloudTrash(state, state.targetItems());
  } else if (key == kPurgeKey) {
    purgeFromCloudTrash(state, state.targetItems());
  } else if (key == kEmptyTrashKey) {
    const WindowActions actions = windowActions(state);
    // The action is empty when it is not available at the moment, and calling an empty
    // std::function would throw.
    if (actions.emptyCloudTrash) actions.emptyCloudTrash();
  } else if (key == kHiddenLockKey) {
    state.services().hiddenLock.lockNow();
  } else if (key == kFolderRevealKey) {
    showFolder(state, inputs_.section.folderKey());
  } else if (key == kFolderRescanKey) {
    rescanRoot(state, values_.folderRootId);
  } else if (key == kFolderMoreKey) {
    if (values_.currentRoot) detach(showToolbarFolderMenu(state, *values_.currentRoot, button));
  } else if (key == kFilterKey) {
    const WindowActions actions = windowActions(state);
    if (actions.filter) actions.filter();
  } else if (key == kInspectorToggleKey) {
    detach(state.services().layout.toggleInspector());
  }
}

// Sends the whole filter to the view and changes nothing here: the view's next state brings it to
// the filter bar and the grid. Without a view it is dropped.
void LibraryWindow::sendFilter(const views::TimelineFilter& filter) {
  if (WindowViewState* view = state_->viewState()) view->add(views::FilterChanged{filter});
}

QCoro::Task<> LibraryWindow::addDroppedFolders(std::vector<kit::MgDroppedFile> entries) {
  // Taken before the wait, because the window may be destroyed while the folders are being added.
  // After the wait the token must be checked before any member is touched.
  const std::weak_ptr<bool> alive = state_->aliveToken();
  library::FolderRootsController& roots = state_->services().folderRoots;
  auto adding = roots.addDroppedFolders(state_->hostContext(), std::move(entries));
  const std::optional<library::LibraryRoot> root = co_await std::move(adding);
  // No root means there is no folder to go to, so the present section stays.
  if (alive.expired() || !root) co_return;
  state_->navigation().selectSection(LibrarySection::folder(root->id));
}

}  // namespace vellora::shell
