/*
 * Tests the library window from its pure layout rules up to native input. The first half feeds
 * hand-made sidebar and view states through deriveFrameValues and compares the resulting titles,
 * toolbar controls and main area kind with tables. The second half opens a LibraryWindow over a
 * WindowStateRig: a test publishes a sidebar and a view, has the window build, then reads its
 * widgets, its state or the call log the rig keeps. The window must go before the rig and the
 * thumbnails it works with, so the fixtures delete it themselves. The last tests add a viewer part
 * and send mouse and key events through the native window.
 */
#include "app/shell/window/library_window.h"

#include "app/kit/mg/file_drop_zone.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/notice_banner.h"
#include "app/kit/mg/platform_shortcuts.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/font_family.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/system_fonts.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/viewer_image_source.h"
#include "app/shell/menu/app_menu_bar_view.h"
#include "app/shell/window/window_toolbar.h"
#include "app/shell/window/window_viewer_part.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/tile_painter.h"
#include "app/views/grid/tile_thumbnails.h"
#include "app/views/section/calendar_section.h"
#include "app/views/section/section_view.h"
#include "app/views/viewer/viewer_view.h"
#include "tests/app/shell/window/window_state_rig.h"
#include "tests/support/async.h"
#include "tests/support/english_root.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QTest>
#include <QWindow>

using namespace vellora;
using namespace vellora::shell;
using namespace vellora::shell::testing;
using namespace Qt::StringLiterals;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

// ---- the frame's rules as plain functions ----

library::LibraryRoot rootOf(const QString& id, const QString& name, bool available = true) {
  // The path comes from the name while the id stays separate, so a mix-up of the two shows in a
  // test. A reason for being unavailable is set only when the root is unavailable.
  library::LibraryRoot root;
  root.id = id;
  root.path = u"/photos/"_s + name;
  root.displayName = name;
  root.available = available;
  if (!available) root.unavailableReason = library::RootUnavailableReason::missing;
  return root;
}

// Numbering starts at 1, so index i holds entry(i + 1). Lists of different lengths share their
// beginning: going from 4 items to 3 drops exactly entry(4), which the selection test counts on.
views::SectionItems itemsOf(int count) {
  std::vector<MediaEntry> items;
  for (int i = 0; i < count; ++i) items.push_back(entry(i + 1));
  return views::SectionItems(library::IndexItemList(std::move(items)));
}

// An unloaded view is also marked incomplete; no test here needs the two flags to differ.
views::LibraryViewState viewOf(LibrarySection section, int count, bool loaded = true) {
  views::LibraryViewState view;
  view.section = section;
  view.items = itemsOf(count);
  view.loaded = loaded;
  view.complete = loaded;
  return view;
}

// Gives each root a node that counts 3 items, with one child such as "r1/Trips/2024" that counts
// 2. The child's items are part of the root's 3, so only the root adds to the total: two roots
// make 6.
views::SidebarState sidebarWith(library::RootList roots) {
  views::SidebarState sidebar;
  sidebar.roots = std::move(roots);
  sidebar.rootsLoaded = true;
  // Walks the member, since the parameter was moved from two lines above.
  for (const library::LibraryRoot& root : sidebar.roots) {
    library::FolderTreeNode node;
    node.entry = {root.id, root.displayName, 3};
    library::FolderTreeNode child;
    child.entry = {root.id + u"/Trips/2024"_s, u"2024"_s, 2};
    node.children.push_back(child);
    sidebar.folderTree.push_back(node);
    sidebar.totalCount += 3;
  }
  return sidebar;
}

// One row of the title and toolbar tables. The defaults describe a window that is loaded, unlocked
// and idle, so a row spells out only what differs. Rows are filled by position, so a field added
// or moved in the middle shifts the values of existing rows.
struct FrameCase {
  const char* name;
  LibrarySection section;
  int items;
  bool loaded = true;
  bool preferences = true;
  views::TimelineFilter filter = {};
  bool locked = false;
  bool scanning = false;
};

// Runs the frame's rules without a LibraryWindow. The inputs hold pointers to the view and the
// sidebar, which is why both live in the fixture and not in the helper that fills them.
class WindowFrameTest : public ::testing::Test {
 protected:
  // Overwrites the fixture's view and returns inputs that point at it. Inputs from an earlier call
  // therefore see the new view too, so use one set before asking for the next.
  WindowFrameInputs inputsFor(const FrameCase& c) {
    view = viewOf(c.section, c.items, c.loaded);
    view.filter = c.filter;
    view.locked = c.locked;
    WindowFrameInputs in;
    in.section = c.section;
    in.view = &view;
    in.sidebar = &sidebar;
    in.preferencesLoaded = c.preferences;
    in.scanning = c.scanning;
    return in;
  }
  // Derives the frame values from the same inputs that the title gets, so the two cannot disagree
  // within a row.
  QString titleOf(const FrameCase& c) {
    const WindowFrameInputs in = inputsFor(c);
    return nativeWindowTitle(*l10n::AppLocalizations::of(&root.window), in, deriveFrameValues(in));
  }

  // Its window is where the localizations are looked up; the expected titles are their English
  // texts.
  vellora::testing::EnglishRoot root;
  // Holds one available root, r1, and one unavailable, r2. The "unavailable root" toolbar row
  // depends on r2 staying unavailable.
  views::SidebarState sidebar =
      sidebarWith({rootOf(u"r1"_s, u"Pictures"_s), rootOf(u"r2"_s, u"Phone"_s, false)});
  views::LibraryViewState view;
};

// A title is the section's name, a count where one applies, and the application's name. An empty
// timeline leaves the count out unless a filter is on, while other empty sections such as the
// videos say "No items". Preferences not yet read, a view not loaded, a locked section and the
// scanning placeholder all drop the count.
TEST_F(WindowFrameTest, TheTitleNamesTheSectionAndCountsItsItems) {
  views::AlbumSummary trip;
  trip.id = 7;
  trip.name = u"Trip"_s;
  // Only album 7 has a name to find. The row for album 99 falls back to "Album", as the folder
  // "gone" falls back to "Folders".
  sidebar.albums = {trip};
  // Differs from the default filter in its kind alone, which is enough to turn the empty
  // timeline's title into "No items".
  views::TimelineFilter videos;
  videos.kind = views::TimelineKind::videos;
  const LibrarySection timeline;
  const struct {
    FrameCase c;
    QString title;
  } cases[] = {
      {{"empty timeline, default filter: no count", timeline, 0}, u"Timeline — Vellora"_s},
      {{"timeline with one item", timeline, 1}, u"Timeline · 1 item — Vellora"_s},
      {{"empty timeline under a filter", timeline, 0, true, true, videos},
       u"Timeline · No items — Vellora"_s},
      {{"calendar never counts", LibrarySection::of(SectionKind::calendar), 5},
       u"Calendar — Vellora"_s},
      {{"preferences not read yet", timeline, 5, true, false}, u"Timeline — Vellora"_s},
      {{"view not loaded", LibrarySection::of(SectionKind::favourites), 0, false},
       u"Favorites — Vellora"_s},
      {{"Hidden locked", LibrarySection::of(SectionKind::hidden), 0, true, true, {}, true},
       u"Hidden — Vellora"_s},
      {{"videos, empty", LibrarySection::of(SectionKind::videos), 0},
       u"Videos · No items — Vellora"_s},
      {{"cloud trash", LibrarySection::of(SectionKind::cloudTrash), 2},
       u"Cloud Trash · 2 items — Vellora"_s},
      {{"root folder", LibrarySection::folder(u"r1"_s), 3}, u"Pictures · 3 items — Vellora"_s},
      {{"subfolder", LibrarySection::folder(u"r1/Trips/2024"_s), 2}, u"2024 · 2 items — Vellora"_s},
      {{"unknown root", LibrarySection::folder(u"gone"_s), 0}, u"Folders · No items — Vellora"_s},
      {{"album", LibrarySection::album(7), 4}, u"Trip · 4 items — Vellora"_s},
      {{"unknown album", LibrarySection::album(99), 0}, u"Album · No items — Vellora"_s},
      {{"scanning placeholder", timeline, 0, true, true, {}, false, true}, u"Timeline — Vellora"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(titleOf(c.c), c.title) << c.c.name;
}

// The first three rows show the placeholder; each later row breaks one condition and must lose it.
// What is needed is a loaded, empty and unfiltered timeline or folder, at least one root, and
// either a running scan or one that has just ended with items counted.
TEST_F(WindowFrameTest, TheScanningPlaceholderNeedsEveryCondition) {
  const LibrarySection timeline;
  views::TimelineFilter photos;
  photos.kind = views::TimelineKind::images;
  const struct {
    const char* name;
    LibrarySection section;
    int items;
    bool loaded;
    views::TimelineFilter filter;
    bool hasRoots;
    bool scanning;
    bool justScanned;
    // Matters only once the scan has ended: a total of 3 keeps the placeholder up until the items
    // arrive, a total of 0 means there is nothing to wait for. During a scan a total of 0 still
    // shows it.
    qint64 total;
    bool expected;
  } cases[] = {
      {"scanning an empty timeline", timeline, 0, true, {}, true, true, false, 0, true},
      {"a folder while scanning",
       LibrarySection::folder(u"r1"_s),
       0,
       true,
       {},
       true,
       true,
       false,
       0,
       true},
      {"just scanned with items counted", timeline, 0, true, {}, true, false, true, 3, true},
      {"just scanned, nothing counted", timeline, 0, true, {}, true, false, true, 0, false},
      {"neither scanning nor just scanned", timeline, 0, true, {}, true, false, false, 3, false},
      {"items listed", timeline, 2, true, {}, true, true, false, 3, false},
      {"not loaded", timeline, 0, false, {}, true, true, false, 3, false},
      {"a filter", timeline, 0, true, photos, true, true, false, 3, false},
      {"favourites",
       LibrarySection::of(SectionKind::favourites),
       0,
       true,
       {},
       true,
       true,
       false,
       3,
       false},
      {"no roots", timeline, 0, true, {}, false, true, false, 0, false},
  };
  for (const auto& c : cases) {
    // Built afresh for each row, because the total and the folder count are changed below. The
    // inputs point at these locals and are used only within the same pass.
    views::SidebarState state =
        c.hasRoots ? sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}) : views::SidebarState{};
    state.totalCount = c.total;
    // Keeps the first root's own count equal to the total, so a folder row and a timeline row are
    // judged on the same number. The row without roots has no tree to write to.
    if (!state.folderTree.empty()) state.folderTree[0].entry.count = int(c.total);
    views::LibraryViewState v = viewOf(c.section, c.items, c.loaded);
    v.filter = c.filter;
    WindowFrameInputs in;
    in.section = c.section;
    in.view = &v;
    in.sidebar = &state;
    in.scanning = c.scanning;
    in.justScanned = c.justScanned;
    EXPECT_EQ(deriveFrameValues(in).scanningPlaceholder, c.expected) << c.name;
  }
}

// Keeps the controls in toolbar order, so comparing the lists checks the order as well as the
// presence.
QStringList keysOf(const std::vector<ToolbarControl>& controls, bool enabledOnly = false) {
  QStringList out;
  for (const ToolbarControl& c : controls) {
    if (!enabledOnly || c.enabled) out << c.key;
  }
  return out;
}

// Each row lists the controls shown, then those enabled among them. Restoring and purging need a
// selection, emptying the trash does not. A root folder can be rescanned and has a menu, a
// subfolder can only be revealed. An unavailable root cannot be revealed, yet its rescan stays
// enabled.
TEST_F(WindowFrameTest, TheToolbarShowsAndEnablesItsControlsBySection) {
  // An empty section normally disables the filter button. With this filter set it has to stay
  // enabled, or the user could not undo the filter that emptied the section.
  views::TimelineFilter photos;
  photos.kind = views::TimelineKind::images;
  const QString zoom = kZoomKey;
  const QString inspector = kInspectorToggleKey;
  const struct {
    FrameCase c;
    // Decides whether an open Hidden section offers its lock button: not on Linux, but elsewhere.
    bool onLinux;
    int selection;
    QStringList shown;
    QStringList enabled;
  } cases[] = {
      {{"timeline", LibrarySection(), 3},
       true,
       0,
       {kFilterKey, zoom, inspector},
       {kFilterKey, zoom, inspector}},
      {{"empty timeline: filter disabled", LibrarySection(), 0},
       true,
       0,
       {kFilterKey, zoom, inspector},
       {zoom, inspector}},
      {{"emptied by a filter: filter stays", LibrarySection(), 0, true, true, photos},
       true,
       0,
       {kFilterKey, zoom, inspector},
       {kFilterKey, zoom, inspector}},
      {{"cloud trash, nothing selected", LibrarySection::of(SectionKind::cloudTrash), 2},
       true,
       0,
       {kRestoreKey, kPurgeKey, kEmptyTrashKey, kFilterKey, zoom, inspector},
       {kEmptyTrashKey, kFilterKey, zoom, inspector}},
      {{"cloud trash, two selected", LibrarySection::of(SectionKind::cloudTrash), 2},
       true,
       2,
       {kRestoreKey, kPurgeKey, kEmptyTrashKey, kFilterKey, zoom, inspector},
       {kRestoreKey, kPurgeKey, kEmptyTrashKey, kFilterKey, zoom, inspector}},
      {{"Hidden on Linux: no lock", LibrarySection::of(SectionKind::hidden), 1},
       true,
       0,
       {kFilterKey, zoom, inspector},
       {kFilterKey, zoom, inspector}},
      {{"Hidden elsewhere: lock", LibrarySection::of(SectionKind::hidden), 1},
       false,
       0,
       {kHiddenLockKey, kFilterKey, zoom, inspector},
       {kHiddenLockKey, kFilterKey, zoom, inspector}},
      {{"Hidden locked elsewhere",
        LibrarySection::of(SectionKind::hidden),
        0,
        true,
        true,
        {},
        true},
       false,
       0,
       {zoom, inspector},
       {zoom, inspector}},
      {{"root folder", LibrarySection::folder(u"r1"_s), 3},
       true,
       0,
       {kFolderRevealKey, kFolderRescanKey, kFolderMoreKey, kFilterKey, zoom, inspector},
       {kFolderRevealKey, kFolderRescanKey, kFolderMoreKey, kFilterKey, zoom, inspector}},
      {{"subfolder", LibrarySection::folder(u"r1/Trips/2024"_s), 2},
       true,
       0,
       {kFolderRevealKey, kFilterKey, zoom, inspector},
       {kFolderRevealKey, kFilterKey, zoom, inspector}},
      {{"unavailable root", LibrarySection::folder(u"r2"_s), 0},
       true,
       0,
       {kFolderRevealKey, kFolderRescanKey, kFolderMoreKey, kFilterKey, zoom, inspector},
       {kFolderRescanKey, kFolderMoreKey, zoom, inspector}},
      {{"unknown root", LibrarySection::folder(u"gone"_s), 0},
       true,
       0,
       {kFolderRevealKey, kFilterKey, zoom, inspector},
       {zoom, inspector}},
      {{"album", LibrarySection::album(7), 1},
       true,
       0,
       {kAlbumMoreKey, kFilterKey, zoom, inspector},
       {kAlbumMoreKey, kFilterKey, zoom, inspector}},
      {{"calendar", LibrarySection::of(SectionKind::calendar), 4},
       true,
       0,
       {zoom, inspector},
       {zoom, inspector}},
  };
  for (const auto& c : cases) {
    WindowFrameInputs in = inputsFor(c.c);
    in.onLinux = c.onLinux;
    // The rows use only 0 for nothing selected and 2 for several, so a single selected item is not
    // covered here.
    in.selectionClass = c.selection;
    const std::vector<ToolbarControl> controls = trailingToolbar(in, deriveFrameValues(in));
    // The shown list is compared first: when it differs, the enabled list below usually differs as
    // a result.
    EXPECT_EQ(keysOf(controls), c.shown) << c.c.name;
    EXPECT_EQ(keysOf(controls, true), c.enabled) << c.c.name;
  }
}

// Starts from a locked section, then from an open one, and changes one input at a time. A locked
// section shows the lock screen except on Linux, where the area stays empty. An open section shows
// its content only once both preferences and roots are loaded.
TEST_F(WindowFrameTest, TheMainAreaWaitsForPreferencesAndRootsAndHidesALockedLinuxSection) {
  const LibrarySection hidden = LibrarySection::of(SectionKind::hidden);
  // By position: no items, view loaded, preferences loaded, default filter, locked.
  FrameCase locked{"locked", hidden, 0, true, true, {}, true};
  WindowFrameInputs in = inputsFor(locked);
  EXPECT_EQ(mainAreaKind(in, deriveFrameValues(in)), MainAreaKind::locked);
  in.onLinux = true;
  EXPECT_EQ(mainAreaKind(in, deriveFrameValues(in)), MainAreaKind::empty);
  FrameCase open{"open", LibrarySection(), 2};
  in = inputsFor(open);
  EXPECT_EQ(mainAreaKind(in, deriveFrameValues(in)), MainAreaKind::content);
  in.preferencesLoaded = false;
  EXPECT_EQ(mainAreaKind(in, deriveFrameValues(in)), MainAreaKind::empty);
  // Put back before the roots are marked as not loaded, so that the last expectation can fail for
  // one reason only.
  in.preferencesLoaded = true;
  // The inputs point at this sidebar, so changing it here is enough; they need not be made again.
  sidebar.rootsLoaded = false;
  EXPECT_EQ(mainAreaKind(in, deriveFrameValues(in)), MainAreaKind::empty);
}

// ---- the window over the rig ----

// Tiles in a colour of their own, made at once.
class ColouredPicture final : public images::ImageProvider {
 public:
  explicit ColouredPicture(QString key) : key_(std::move(key)) {}
  // Built from the item's key and a fixed tag: two items get different image keys, while a clone
  // gets the same one as its source.
  images::ImageKey key() const override { return images::ImageKey::of(key_, u"Coloured"_qs); }
  std::unique_ptr<images::ImageProvider> clone() const override {
    return std::make_unique<ColouredPicture>(*this);
  }
  // Paints the picture inside the coroutine and leaves the thread pool unused, so no worker thread
  // takes part in the timing of a test.
  QCoro::Task<images::DecodedImage> load(QThreadPool&) const override {
    QImage image(16, 16, QImage::Format_RGB32);
    // The remainder keeps the hue within 0 to 359, the range QColor accepts. Saturation and value
    // are fixed, so tiles differ in hue alone, and two keys can still land on the same one.
    image.fill(QColor::fromHsv(int(qHash(key_) % 360), 90, 210));
    co_return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(image));
  }

 private:
  QString key_;
};

// Hands out a new provider on each call, owned by the caller. The requested size is ignored, since
// every picture is 16 by 16.
class ColouredPictures final : public views::TileImageSource {
 public:
  std::unique_ptr<images::ImageProvider> thumbnail(const library::MediaEntry& item,
                                                   int) const override {
    return std::make_unique<ColouredPicture>(item.key());
  }
};

// Counts the native window's title changes.
class TitleChanges final : public QObject {
 public:
  int count = 0;

 protected:
  // Returns false so that the watched widget still receives the event; the filter counts and
  // changes nothing.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange) ++count;
    return false;
  }
};

// Opens windows over one rig, which stands in for the services they share. A window is a child of
// the rig's host window but is deleted by the fixture, because the order matters. Tests that need
// other services, parts or settings construct the window themselves in place of open().
class LibraryWindowTest : public ::testing::Test {
 protected:
  // The host is sized and shown first, since a child widget becomes visible only when its parent
  // is.
  LibraryWindowTest() {
    r.window->resize(1280, 800);
    r.window->show();
  }
  // Runs before the members are destroyed. Left to its parent, the window would be deleted along
  // with the rig, which is destroyed last, and so after the thumbnails and the cache it was given.
  ~LibraryWindowTest() override {
    delete window;
    window = nullptr;
  }

  // Replaces the current window by a new one over the same rig, so a second call shows what a
  // window forgets and what the shared services keep. It waits for the preferences because the
  // main area stays empty until they are read. References to the previous window are invalid
  // afterwards.
  LibraryWindow& open(WindowService* native = nullptr) {
    // The old window goes first, so that two windows never listen to the rig at once. On the first
    // call the pointer is null and the delete does nothing.
    delete window;
    window = new LibraryWindow(r.services(native), thumbnails, {}, nullptr, r.window.get());
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(spinUntil([&] { return window->state().preferencesLoaded(); }));
    return *window;
  }
  void showSidebar(views::SidebarState next) { r.sidebar.publish(std::move(next)); }
  // Publishes the state and builds at once, so a test can check the result on its next line
  // without running the event loop. It needs an open window in the fixture's pointer.
  void showView(views::LibraryViewState next) {
    r.publishView(std::move(next));
    window->build();
  }
  // Returns an empty string when there is no notice, so a test can compare texts without checking
  // for null first.
  QString noticeText() const {
    return window->notice() ? window->notice()->messageLabel()->text() : QString();
  }

  // Declared first and so destroyed last, after the thumbnails and the cache.
  WindowStateRig r;
  images::ImageCache cache;
  ColouredPictures pictures;
  // Takes the cache and the pictures, so it has to be declared after both.
  views::TileThumbnails thumbnails{cache, pictures};
  // Null until a test opens a window. Deleting it also takes it out of its parent's children, so
  // the host does not delete it a second time.
  LibraryWindow* window = nullptr;
};

TEST_F(LibraryWindowTest, TheNativeTitleIsSetOnlyWhenItChanges) {
  // A separate widget plays the native window, so title changes of the host or the library window
  // are not counted.
  QWidget native;
  TitleChanges changes;
  native.installEventFilter(&changes);
  WindowService service([&native] { return &native; });
  // The setup has its own title, "Vellora". It is finished before the window opens, and the
  // baseline is taken later still, so its change does not enter the comparison.
  vellora::testing::await(service.setUpMainWindow(std::nullopt, QSize(800, 600), QSize(400, 300),
                                                  u"Vellora"_s, kit::MgTitleBarStyle::hidden));
  LibraryWindow& w = open(&service);
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  showView(viewOf(LibrarySection(), 2));
  EXPECT_TRUE(spinUntil([&] { return native.windowTitle() == u"Timeline · 2 items — Vellora"_s; }))
      << native.windowTitle().toStdString();
  // Taken once the expected title has arrived. Earlier changes, from the setup or while loading,
  // may number any amount.
  const int before = changes.count;
  for (int i = 0; i < 5; ++i) w.build();
  // The title may reach the native window after a build has returned, so a needless change needs
  // time to show up before the count is compared.
  spin(20);
  EXPECT_EQ(changes.count, before);
  showView(viewOf(LibrarySection(), 3));
  EXPECT_TRUE(spinUntil([&] { return native.windowTitle() == u"Timeline · 3 items — Vellora"_s; }));
  // One more item must cause exactly one change, with no intermediate title on the way.
  EXPECT_EQ(changes.count, before + 1);
}

// Both roots are unavailable, but only one notice shows at a time, in root order: Camera, then
// Phone, then none. The dismissals belong to the window, so a new one over the same rig starts
// with Camera again.
TEST_F(LibraryWindowTest, DismissingOneRootsNoticeShowsTheNextUntilANewWindow) {
  const auto a = rootOf(u"ra"_s, u"Camera"_s, false);
  const auto b = rootOf(u"rb"_s, u"Phone"_s, false);
  open();
  showSidebar(sidebarWith({a, b}));
  const QString first = noticeText();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(first.contains(u"Camera"_s)) << first.toStdString();
  QTest::mouseClick(window->notice()->dismissButton(), Qt::LeftButton);
  spin(10);
  EXPECT_TRUE(noticeText().contains(u"Phone"_s)) << noticeText().toStdString();
  // Asks the window for its notice again, as the banner for the second root need not be the same
  // widget as the first.
  QTest::mouseClick(window->notice()->dismissButton(), Qt::LeftButton);
  spin(10);
  EXPECT_EQ(window->notice(), nullptr);
  open();
  showSidebar(sidebarWith({a, b}));
  EXPECT_EQ(noticeText(), first);
}

TEST_F(LibraryWindowTest, TheCloudFlagGoingOffLeavesTheCloudTrashAndResetsCloudFilters) {
  LibraryWindow& w = open();
  views::SidebarState cloud = sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)});
  cloud.cloudCatalogActive = true;
  showSidebar(cloud);
  w.state().navigation().selectSection(LibrarySection::of(SectionKind::cloudTrash));
  views::LibraryViewState trash = viewOf(LibrarySection::of(SectionKind::cloudTrash), 2);
  // Puts a cloud-only filter on the view, which would make no sense once the cloud catalog is
  // gone. This is what the "filter" call in the log must reset.
  trash.filter.where = views::TimelineWhere::cloud;
  showView(trash);
  // Empties the log just before the switch, so that a "filter" line found later can only come from
  // the flag going off.
  r.calls.lines.clear();
  const int revision = w.state().revision().value();
  cloud.cloudCatalogActive = false;
  // The section, the log and the revision are checked straight after this, with no wait: the
  // window reacts while the state is being published.
  showSidebar(cloud);
  EXPECT_TRUE(w.state().inSection(SectionKind::timeline));
  EXPECT_TRUE(r.calls.lines.contains(u"filter"_s)) << r.calls.lines.join(u" | ").toStdString();
  EXPECT_GT(w.state().revision().value(), revision);
}

TEST_F(LibraryWindowTest, HiddenOnLinuxOpensAfterOneFrameWithItsNoticeAndNeverAsks) {
  LibraryWindow& w = open();
  // The behaviour below belongs to Linux. On another platform the lock screen would show, so the
  // test stops here instead of failing in confusing ways.
  ASSERT_EQ(kit::targetPlatformOf(&w), kit::MgTargetPlatform::linuxDesktop);
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  r.hiddenLock.open.set(false);
  r.calls.lines.clear();
  w.state().navigation().selectSection(LibrarySection::of(SectionKind::hidden));
  views::LibraryViewState locked = viewOf(LibrarySection::of(SectionKind::hidden), 0);
  locked.locked = true;
  showView(locked);
  // The first frame shows nothing: no lock screen, no prompt.
  EXPECT_EQ(w.mainAreaKindShown(), MainAreaKind::empty);
  EXPECT_EQ(w.lockedView(), nullptr);
  // Nothing in the test opens the lock; the window does so by itself once the event loop runs.
  EXPECT_TRUE(spinUntil([&] { return r.hiddenLock.open.value(); }));
  EXPECT_TRUE(r.calls.lines.contains(u"open without lock"_s));
  EXPECT_TRUE(r.calls.lines.contains(u"view unlocked"_s));
  // The log shows that the view was told to unlock, but the test has to publish the opened list
  // itself.
  showView(viewOf(LibrarySection::of(SectionKind::hidden), 2));
  EXPECT_EQ(w.mainAreaKindShown(), MainAreaKind::content);
  // The list matches whole lines, so the "view unlocked" line checked above does not count as an
  // "unlock" request.
  EXPECT_FALSE(r.calls.lines.contains(u"unlock"_s));
  EXPECT_EQ(noticeText(), u"Locking is not available on this computer."_s);
  QTest::mouseClick(w.notice()->dismissButton(), Qt::LeftButton);
  spin(10);
  EXPECT_EQ(w.notice(), nullptr);
  // Leaving locks; coming back opens again, still without the dismissed notice.
  w.state().navigation().selectSection(LibrarySection());
  EXPECT_TRUE(r.calls.lines.contains(u"lock inactive"_s));
  EXPECT_FALSE(r.hiddenLock.open.value());
  w.state().navigation().selectSection(LibrarySection::of(SectionKind::hidden));
  // Publishes the locked view a second time to repeat the first visit. The lock opens again, but
  // the notice dismissed in this window must stay away.
  showView(locked);
  EXPECT_TRUE(spinUntil([&] { return r.hiddenLock.open.value(); }));
  showView(viewOf(LibrarySection::of(SectionKind::hidden), 2));
  EXPECT_EQ(w.notice(), nullptr);
  EXPECT_FALSE(r.calls.lines.contains(u"unlock"_s));
}

// Calls the unlock request directly and awaits it, with the answer chosen in advance. A failure is
// recorded, and a later success must clear it as well as mark the section as just opened.
TEST_F(LibraryWindowTest, TheWindowUnlockRequestRecordsAFailureAndAnOpening) {
  LibraryWindow& w = open();
  r.hiddenLock.open.set(false);
  w.state().navigation().selectSection(LibrarySection::of(SectionKind::hidden));
  r.hiddenLock.answer = views::HiddenUnlockResult::failed;
  vellora::testing::await(w.state().refreshHiddenLock());
  EXPECT_TRUE(w.state().unlockFailed());
  EXPECT_FALSE(w.state().hiddenJustOpened());
  r.hiddenLock.answer = views::HiddenUnlockResult::unlocked;
  vellora::testing::await(w.state().refreshHiddenLock());
  EXPECT_FALSE(w.state().unlockFailed());
  EXPECT_TRUE(w.state().hiddenJustOpened());
}

TEST_F(LibraryWindowTest, ANewItemListKeepsOnlyTheSelectedKeysStillListed) {
  LibraryWindow& w = open();
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  showView(viewOf(LibrarySection(), 4));
  const QString kept = entry(1).key();
  const QString gone = entry(4).key();
  // The anchor sits on an item that stays and the focus on one that goes, so one change of list
  // shows both outcomes.
  w.state().selection().setSelection({kept, gone}, kept, gone);
  showView(viewOf(LibrarySection(), 3));
  EXPECT_EQ(w.state().selection().selected(), QSet<QString>{kept});
  EXPECT_EQ(w.state().selection().anchor(), kept);
  // A focus whose item is gone is cleared and not moved to a neighbour.
  EXPECT_EQ(w.state().selection().focus(), std::nullopt);
}

// Follows a change from three sides: the published view, the zoom control and the section. The
// casts check the kind of each control, as qobject_cast gives null for a widget of another class.
TEST_F(LibraryWindowTest, TheToolbarAndContentFollowTheSection) {
  LibraryWindow& w = open();
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  showView(viewOf(LibrarySection(), 5));
  ASSERT_NE(w.sectionView(), nullptr);
  EXPECT_EQ(w.mainAreaKindShown(), MainAreaKind::content);
  EXPECT_NE(w.sectionView()->grid(), nullptr);
  auto* filter = qobject_cast<kit::MgIconButton*>(w.toolbar()->control(kFilterKey));
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->isEnabled());
  auto* title = qobject_cast<kit::MgStyledLabel*>(w.toolbar()->control(kSectionTitleKey));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), u"Timeline"_s);
  // The zoom control sets the step; the tiles follow it.
  QTest::mouseClick(w.toolbar()->zoomControl()->plusButton(), Qt::LeftButton);
  // One press of the plus button ends at step 3, which gives tiles of 240. No view is published in
  // between, so the section view must take the size from the window's own state.
  EXPECT_EQ(w.state().zoomStep(), 3);
  EXPECT_EQ(w.sectionView()->inputs().tileSize, 240);
  w.state().navigation().selectSection(LibrarySection::folder(u"r1"_s));
  // Choosing a section changes the navigation; its items come as a separate state, published here,
  // before the folder's toolbar is checked.
  showView(viewOf(LibrarySection::folder(u"r1"_s), 3));
  EXPECT_NE(w.toolbar()->control(kFolderRescanKey), nullptr);
  EXPECT_EQ(w.toolbar()->control(kFilterKey) != nullptr, true);
  EXPECT_EQ(w.toolbar()->model().title, u"Pictures"_s);
}

TEST_F(LibraryWindowTest, TheKeyBindingsAndTheMenuBarRunTheWindowCommands) {
  LibraryWindow& w = open();
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  showView(viewOf(LibrarySection(), 5));
  ASSERT_NE(w.shortcuts(), nullptr);
  ASSERT_NE(w.menuBar(), nullptr);
  std::vector<QString> titles;
  for (const kit::AppMenu& menu : w.menuBar()->model()) titles.push_back(menu.label);
  EXPECT_EQ(titles.front(), u"File"_s);
  // A key the main area leaves alone reaches the window's bindings.
  QTest::keyClick(w.mainArea(), Qt::Key_2, Qt::ControlModifier);
  // The key was sent to the main area and not to the window, so this also proves that the main
  // area passes on keys it does not use.
  EXPECT_EQ(w.state().navigation().currentSection().kind(), SectionKind::calendar);
  QTest::keyClick(w.mainArea(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(w.state().navigation().currentSection().kind(), SectionKind::timeline);
}

// Control+Alt+A toggles the focused item's day in the real grid; every item here has a day
// of its own.
TEST_F(LibraryWindowTest, ControlAltASelectsTheFocusedDay) {
  LibraryWindow& w = open();
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  showView(viewOf(LibrarySection(), 5));
  ASSERT_NE(w.sectionView(), nullptr);
  // The day to toggle is found through the grid's layout, which may not exist right after the
  // build.
  ASSERT_TRUE(spinUntil([&] { return w.sectionView()->grid()->layout() != nullptr; }));
  const QString focused = entry(3).key();
  // Nothing is selected and there is no anchor; only the focus names the day. As that day holds
  // one item, the first press selects just entry(3) and the second clears it.
  w.state().selection().setSelection({}, std::nullopt, focused);
  QTest::keyClick(w.mainArea(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(w.state().selection().selected(), QSet<QString>{focused});
  QTest::keyClick(w.mainArea(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(w.state().selection().selected().isEmpty());
  EXPECT_EQ(w.state().selection().focus(), focused);
}

// Timers registered on the objects that are alive now: the widgets and what they hold, and
// the application's own objects.
int liveTimers() {
  // A set, because the recursive search meets a nested object once for each widget above it, and
  // its timers must count once.
  QSet<QObject*> objects;
  for (QWidget* widget : QApplication::allWidgets()) {
    objects.insert(widget);
    for (QObject* held : widget->findChildren<QObject*>()) objects.insert(held);
  }
  for (QObject* held : qApp->findChildren<QObject*>()) objects.insert(held);
  int timers = 0;
  for (QObject* object : objects) {
    // Asks the event dispatcher of the calling thread, so this sees only timers that run on the
    // test's own thread.
    timers += int(QAbstractEventDispatcher::instance()->registeredTimers(object).size());
  }
  return timers;
}

// What listens to the notifiers that outlive the windows: the sidebar's and the section's
// states, the backup status and the system fonts.
std::vector<std::size_t> sharedListeners(WindowStateRig& r) {
  // The order is fixed, so two results can be compared element by element. The fonts object is
  // shared by the whole process and may have listeners already, so compare with an earlier result
  // and not with zero.
  return {r.sidebar.publisher.listenerCount(), r.viewStates.listenerCount(),
          r.backup.statuses.listenerCount(),
          std::size_t(kit::SystemFonts::instance().listenerCount())};
}

// Takes baselines, opens and deletes fifty windows, then compares. Fifty rounds make a leak of one
// object for each window plain, and the starts and stops in the log must balance.
TEST_F(LibraryWindowTest, FiftyWindowsLeaveNothingBehind) {
  const int guardTasks = r.closeGuard.taskCount();
  const std::vector<std::size_t> listeners = sharedListeners(r);
  // Lets work left over from the fixture's setup finish before widgets and timers are counted, so
  // that it is not mistaken for a difference later.
  spin(20);
  const qsizetype widgets = QApplication::allWidgets().size();
  const int timers = liveTimers();
  for (int i = 0; i < 50; ++i) {
    auto* w = new LibraryWindow(r.services(), thumbnails, {}, nullptr, r.window.get());
    w->show();
    r.sidebar.publish(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
    r.publishView(viewOf(LibrarySection(), 3));
    w->build();
    // Deleted right after a build, without running the event loop, so the destructor has to cope
    // with work that has only just started.
    delete w;
  }
  spin(20);
  EXPECT_EQ(r.sidebar.publisher.listenerCount(), 0u);
  EXPECT_EQ(r.viewStates.listenerCount(), 0u);
  // Each window ended what it started on the shared services.
  EXPECT_EQ(r.calls.lines.count(u"transfers start"_s), 50);
  EXPECT_EQ(r.calls.lines.count(u"transfers stop"_s), 50);
  // Only the balance is checked, as how often one window starts watching is not fixed here.
  EXPECT_EQ(r.calls.lines.count(u"backup watch"_s), r.calls.lines.count(u"backup stop"_s));
  EXPECT_EQ(r.closeGuard.taskCount(), guardTasks);
  EXPECT_EQ(r.rig.manualTimers.pendingCount(), 0);
  EXPECT_EQ(sharedListeners(r), listeners);
  // Objects released with deleteLater stay alive until this event is delivered. Without the flush
  // they would still be in the widget count below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "no control outlives its window";
  EXPECT_EQ(liveTimers(), timers);
}

// The services' account card sits at the foot of the sidebar; its three actions open the
// settings at the account, the backup and the first section.
TEST_F(LibraryWindowTest, TheSidebarFooterHoldsTheAccountCardWhoseActionsOpenTheSettings) {
  LibraryWindowServices services = r.services();
  std::vector<std::function<void()>> opens;
  // Keeps the three actions the window passes in, in the order account, backup, settings, so the
  // test can run them without a real card.
  services.accountCard = [&opens](std::function<void()> account, std::function<void()> backup,
                                  std::function<void()> settings) -> QWidget* {
    opens = {std::move(account), std::move(backup), std::move(settings)};
    // Created without a parent. The search for its name among the window's children below shows
    // that the window placed it in its own tree.
    auto* card = new QWidget;
    card->setObjectName(u"sidebar-account-card"_s);
    return card;
  };
  delete window;
  window = new LibraryWindow(std::move(services), thumbnails, {}, nullptr, r.window.get());
  window->resize(1280, 800);
  window->show();
  ASSERT_TRUE(spinUntil([&] { return window->state().preferencesLoaded(); }));
  window->build();
  EXPECT_NE(window->findChild<QWidget*>(u"sidebar-account-card"_s), nullptr);
  ASSERT_EQ(opens.size(), 3u);
  for (const auto& open : opens) open();
  // Opening the settings may finish later, so this waits for three lines. The trailing space in
  // the filter keeps it to lines that carry a section number.
  EXPECT_TRUE(spinUntil([&] { return r.calls.lines.filter(u"settings "_s).size() == 3; }));
  // Compares the order too: each action must name its own section, and the plain settings action
  // starts at the appearance.
  EXPECT_EQ(r.calls.lines.filter(u"settings "_s),
            QStringList({u"settings %1"_s.arg(int(WindowSettingsSection::account)),
                         u"settings %1"_s.arg(int(WindowSettingsSection::backup)),
                         u"settings %1"_s.arg(int(WindowSettingsSection::appearance))}));
}

// App settings whose states the test publishes.
class PublishedSettings final : public AppSettingsController {
 public:
  PublishedSettings() : AppSettingsController(AppSettingsState{}) {}
  // Makes the protected emitState callable, so a test can change the settings at a moment it
  // picks.
  void publish(AppSettingsState state) { emitState(std::move(state)); }

 protected:
  // Events from the window are dropped, so the state changes only when the test publishes one.
  QCoro::Task<> onEvent(AppSettingsEvent) override { co_return; }
};

// The week's first day and the cloud badges reach the content as soon as they change, not only
// with the section's next state.
TEST_F(LibraryWindowTest, TheContentFollowsTheWeekStartAndCloudBadgeSettings) {
  // Declared before the window and so destroyed after it, as the window holds a pointer to it.
  PublishedSettings settings;
  // A local window, which leaves the fixture's pointer null. That rules out showView here, and the
  // test publishes and builds by hand.
  LibraryWindow w(r.services(), thumbnails, {}, &settings, r.window.get());
  w.resize(1280, 800);
  w.show();
  ASSERT_TRUE(spinUntil([&] { return w.state().preferencesLoaded(); }));
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  // Puts the cloud item at index 0, the tile whose badge is read below.
  r.show({entry(1, library::MediaOrigin::cloud), entry(2)});
  r.shown.section = LibrarySection();
  r.shown.loaded = true;
  r.publishView(r.shown);
  w.build();
  views::DesktopMediaGrid* grid = w.sectionView()->grid();
  ASSERT_NE(grid, nullptr);
  grid->build();
  EXPECT_FALSE(grid->tileLook(0).cloudBadge);
  EXPECT_EQ(w.sectionView()->inputs().weekFirstDay, kit::QfWeekFirstDay::sunday);

  AppSettingsState next = settings.state();
  next.cloudBadges = true;
  next.weekFirstDay = kit::QfWeekFirstDay::monday;
  // No view is published and no build is called after this, so the changes below can come only
  // from the settings.
  settings.publish(next);
  // The same pointer shows that the grid was updated in place; replacing it would lose what it
  // holds.
  EXPECT_EQ(w.sectionView()->grid(), grid) << "the same grid";
  EXPECT_TRUE(grid->tileLook(0).cloudBadge);
  EXPECT_EQ(w.sectionView()->inputs().weekFirstDay, kit::QfWeekFirstDay::monday);
}

// A change of the system fonts builds the window again, and its menu bar with it.
TEST_F(LibraryWindowTest, ASystemFontChangeBuildsTheWindowAgain) {
  LibraryWindow& w = open();
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  showView(viewOf(LibrarySection(), 3));
  ASSERT_NE(w.menuBar(), nullptr);
  EXPECT_EQ(w.fontRebuilds(), 0);
  const int builds = w.builds();
  const QString file =
      kit::kitAssetDir() + u"/fonts/"_s + kit::kitFontFiles(kit::QfFontFamily::ibmPlexSans).front();
  // Adding a font to the application makes Qt report a changed font database, which stands in for
  // a change in the system. It returns -1 when the file cannot be loaded.
  const int id = QFontDatabase::addApplicationFont(file);
  ASSERT_GE(id, 0) << file.toStdString();
  EXPECT_EQ(w.fontRebuilds(), 1);
  EXPECT_GT(w.builds(), builds);
  EXPECT_EQ(w.menuBar()->fontGeneration(), 1);
  EXPECT_EQ(w.sectionTitleText(), u"Timeline"_s) << "the same window, built again";
  // Removing the font is a change of its own, hence the second rebuild; it also leaves the font
  // database as it was for later tests.
  QFontDatabase::removeApplicationFont(id);
  EXPECT_EQ(w.fontRebuilds(), 2);
}

// The Hidden section shown locked on Linux opens only once the frame that shows the empty area
// has been drawn.
TEST_F(LibraryWindowTest, HiddenOnLinuxOpensOnlyAfterItsLockedFrameIsDrawn) {
  LibraryWindow& w = open();
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  r.hiddenLock.open.set(false);
  // Counts paint events that reach the window itself and lets them through.
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  w.installEventFilter(&paints);
  // Stays at -1 until the lock opens, a value no paint count can have.
  int paintsWhenOpened = -1;
  // Records how many paints had happened at the very moment of opening. The subscription has to be
  // kept, as a local, for as long as the listener is needed.
  core::Subscription opened = r.hiddenLock.open.changes().listen([&](bool open) {
    if (open) paintsWhenOpened = paints.count;
  });
  w.state().navigation().selectSection(LibrarySection::of(SectionKind::hidden));
  views::LibraryViewState locked = viewOf(LibrarySection::of(SectionKind::hidden), 0);
  locked.locked = true;
  showView(locked);
  // The baseline comes after the locked view was built. Paints before it showed something else and
  // prove nothing.
  const int paintsWhenLocked = paints.count;
  EXPECT_EQ(w.mainAreaKindShown(), MainAreaKind::empty);
  EXPECT_FALSE(r.hiddenLock.open.value()) << "not before the frame";
  ASSERT_TRUE(spinUntil([&] { return r.hiddenLock.open.value(); }));
  // At least one paint must lie between building the locked view and opening the lock. Opening
  // straight from the build would give equal counts.
  EXPECT_GT(paintsWhenOpened, paintsWhenLocked);
  w.removeEventFilter(&paints);
}

// Grabs of the window over a generated library, light and dark, kept as test artifacts.
TEST_F(LibraryWindowTest, ScreensOfAGeneratedLibrary) {
  kit::registerKitFonts();
  // Without the variable the pictures go to the system's temporary directory, so the test also
  // runs on a plain machine.
  const QString dir = qEnvironmentVariable("VELLORA_TEST_ARTIFACTS", QDir::tempPath());
  QDir().mkpath(dir);
  for (const kit::QfBrightness brightness : {kit::QfBrightness::light, kit::QfBrightness::dark}) {
    const bool dark = brightness == kit::QfBrightness::dark;
    const kit::QfPalette& palette =
        dark ? kit::QfPalette::standardDark() : kit::QfPalette::standardLight();
    // Set on the host before the window is opened, so the new window is built in this theme from
    // the start. Opening it also deletes the window of the previous theme.
    kit::QfThemeScope::install(r.window.get(), kit::buildAppTheme(brightness, palette));
    LibraryWindow& w = open();
    showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s), rootOf(u"r2"_s, u"Phone"_s, false)}));
    // Newest first, a few a day.
    std::vector<MediaEntry> items;
    for (int i = 0; i < 60; ++i) {
      MediaEntry::Fields f = entry(i + 1).fields();
      // Four items share a day, one hour apart. Item 0 is 28 March at 18:00, item 3 the same day
      // at 15:00, item 4 is 27 March at 18:00, and item 59 falls on 14 March, so the dates stay
      // within the month.
      f.takenTime = QDateTime(QDate(2024, 3, 28 - i / 4), QTime(18 - i % 4, 0), Qt::UTC);
      items.emplace_back(f);
    }
    views::LibraryViewState view = viewOf(LibrarySection(), 0);
    // Replaces the empty list from viewOf; the view keeps its loaded flag from there.
    view.items = views::SectionItems(library::IndexItemList(std::move(items)));
    showView(view);
    // The result is not checked: if the tiles are not ready in time, the grab is still taken and
    // only looks less complete.
    spinUntil([&] { return thumbnails.loading() == 0; }, 2000);
    spin(100);
    const QImage shot = w.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(
        shot.save(dir + (dark ? u"/library-window-dark.png"_s : u"/library-window-light.png"_s)));
  }
}

}  // namespace

namespace {

// No pictures: the viewer shows its pages without one.
class NoViewerImages final : public images::ViewerImageSource {
 public:
  // A null provider means that there is no picture, and the viewer must still build its page.
  std::unique_ptr<images::ImageProvider> thumbnail(const MediaEntry&, int) const override {
    return nullptr;
  }
  std::unique_ptr<images::ImageProvider> displayImage(const MediaEntry&, QSizeF,
                                                      double) const override {
    return nullptr;
  }
};

}  // namespace

// Opens the real viewer through the navigation state alone, without input events, and closes it
// through the page's own escape action. Both take effect in the next build.
TEST_F(LibraryWindowTest, TheRealViewerOpensOnTheOpenItemAndGoesWhenItCloses) {
  NoViewerImages images;
  LibraryWindowParts parts;
  // The window calls this with itself and a parent widget to get its viewer part, so the window
  // decides when the part is made.
  parts.viewer = [&images](LibraryWindow& w, QWidget* p) -> std::unique_ptr<WindowViewerPart> {
    return std::make_unique<WindowViewer>(w, p, images);
  };
  delete window;
  window = new LibraryWindow(r.services(), thumbnails, std::move(parts), nullptr, r.window.get());
  window->resize(1280, 800);
  window->show();
  ASSERT_TRUE(spinUntil([&] { return window->state().preferencesLoaded(); }));
  showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
  showView(viewOf(LibrarySection(), 3));
  const QString key = entry(2).key();
  window->state().selection().setSelection({}, key, key);
  window->state().navigation().setOpenItem(key);
  window->build();
  QWidget* overlay = window->viewerOverlay();
  ASSERT_TRUE(overlay && overlay->isVisible());
  auto* view = overlay->findChild<views::ViewerView*>();
  ASSERT_NE(view, nullptr);
  // The viewer counts pages from 0, so entry(2) is page 1.
  EXPECT_EQ(view->page().index, 1);
  view->page().onEscape();
  window->build();
  EXPECT_FALSE(window->state().navigation().openItem());
  EXPECT_FALSE(overlay->isVisible());
  // The overlay hides during the build, but the view inside it may be deleted only later, so its
  // end has to be waited for.
  EXPECT_TRUE(spinUntil([&] { return !overlay->findChild<views::ViewerView*>(); }));
}

namespace {

// The window with the real viewer and its grid laid out over three items.
class WindowViewerTest : public LibraryWindowTest {
 protected:
  // Does what open() does, with a viewer part added and three items shown. It returns null when
  // the section has no grid, so callers must check before using it.
  views::DesktopMediaGrid* openWithViewer() {
    LibraryWindowParts parts;
    parts.viewer = [this](LibraryWindow& w, QWidget* p) -> std::unique_ptr<WindowViewerPart> {
      return std::make_unique<WindowViewer>(w, p, images);
    };
    delete window;
    window = new LibraryWindow(r.services(), thumbnails, std::move(parts), nullptr, r.window.get());
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(spinUntil([&] { return window->state().preferencesLoaded(); }));
    showSidebar(sidebarWith({rootOf(u"r1"_s, u"Pictures"_s)}));
    showView(viewOf(LibrarySection(), 3));
    views::DesktopMediaGrid* grid = window->sectionView()->grid();
    if (!grid) return nullptr;
    // Index 2 is the last of the three items; once it has a rectangle, the tiles can be clicked.
    EXPECT_TRUE(spinUntil([&] { return grid->tileRect(2).has_value(); }));
    return grid;
  }
  // The page the viewer shows, once the window built it.
  std::optional<int> viewerIndex() {
    // Builds first, because a changed open item reaches the overlay only in a build. A hidden
    // overlay gives no page, even if a view is still inside it.
    window->build();
    QWidget* overlay = window->viewerOverlay();
    if (!overlay || !overlay->isVisible()) return std::nullopt;
    auto* view = overlay->findChild<views::ViewerView*>();
    if (!view) return std::nullopt;
    return view->page().index;
  }
  // Closes by the page's escape action and builds to apply it. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  void closeViewer() {
    auto* view = window->viewerOverlay()->findChild<views::ViewerView*>();
    ASSERT_NE(view, nullptr);
    view->page().onEscape();
    window->build();
    ASSERT_FALSE(window->viewerOverlay()->isVisible());
  }

  NoViewerImages images;
};

// Through the native window, as the platform sends them: the second press of a double click
// comes as a double-click event, and keys go to the focused widget.
TEST_F(WindowViewerTest, ADoubleClickOrEnterOnATileOpensTheViewerOnThatItem) {
  views::DesktopMediaGrid* grid = openWithViewer();
  ASSERT_NE(grid, nullptr);
  // A widget has a window handle only once its native window exists, which showing the host has
  // ensured.
  QWindow* native = r.window->windowHandle();
  ASSERT_NE(native, nullptr);
  const auto centreOf = [&](int index) {
    // The tile's rectangle belongs to the grid's viewport, while events for the native window need
    // the host's coordinates. The rectangle is read without a check, so the tile must already be
    // laid out.
    return grid->viewport()->mapTo(r.window.get(), grid->tileRect(index)->center().toPoint());
  };

  QTest::mouseDClick(native, Qt::LeftButton, {}, centreOf(1));
  EXPECT_EQ(window->state().navigation().openItem(), entry(2).key());
  EXPECT_EQ(viewerIndex(), 1);
  closeViewer();

  // A click focuses the tile; Enter opens it, as does Space on another.
  QTest::mouseClick(native, Qt::LeftButton, {}, centreOf(2));
  EXPECT_FALSE(window->state().navigation().openItem());
  // Keys sent to the native window go to the widget with the focus, so Enter would miss the tile
  // if it were sent earlier.
  ASSERT_TRUE(spinUntil([&] { return grid->hasFocus(); }));
  QTest::keyClick(native, Qt::Key_Return);
  EXPECT_EQ(window->state().navigation().openItem(), entry(3).key());
  EXPECT_EQ(viewerIndex(), 2);
  closeViewer();
  // Closing the viewer must give the focus back to the grid without another click.
  ASSERT_TRUE(spinUntil([&] { return grid->hasFocus(); }));
  // Moves from index 2, the tile opened last, to index 1, so Space has to open entry(2).
  QTest::keyClick(native, Qt::Key_Left);
  QTest::keyClick(native, Qt::Key_Space);
  EXPECT_EQ(window->state().navigation().openItem(), entry(2).key());
  EXPECT_EQ(viewerIndex(), 1);
}

}  // namespace

namespace {

// A section chosen by its key hands the keys to its grid: arrows and Enter work at once.
TEST_F(WindowViewerTest, ASectionChosenByItsKeyTakesTheKeysInItsGrid) {
  ASSERT_NE(openWithViewer(), nullptr);
  QWindow* native = r.window->windowHandle();
  QTest::keyClick(native, Qt::Key_2, Qt::ControlModifier);
  ASSERT_EQ(window->state().navigation().currentSection().kind(), SectionKind::calendar);
  // The calendar needs its own state before the way back is tested; the key alone changes only the
  // navigation.
  showView(viewOf(LibrarySection::of(SectionKind::calendar), 0));
  QTest::keyClick(native, Qt::Key_1, Qt::ControlModifier);
  showView(viewOf(LibrarySection(), 3));
  // Fetched again after the change of section, as the grid from before may be gone.
  views::DesktopMediaGrid* grid = window->sectionView()->grid();
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(spinUntil([&] { return grid->hasFocus(); }));
  // The mark that a command chose the section must be used up once the grid has the focus, or a
  // later build could take the focus again.
  EXPECT_FALSE(window->state().sectionByCommand());
  // No tile was clicked in this test, so the first arrow lands on the first item, and Enter opens
  // entry(1) as page 0.
  QTest::keyClick(native, Qt::Key_Right);
  QTest::keyClick(native, Qt::Key_Return);
  EXPECT_EQ(window->state().navigation().openItem(), entry(1).key());
  EXPECT_EQ(viewerIndex(), 0);
}

}  // namespace
