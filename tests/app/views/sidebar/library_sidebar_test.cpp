// The library window's sidebar on a sidebar-state fixture: the rows of each group, counts,
// the cloud trash row, the folder rows of an unavailable root and of nameless folders, album
// reordering by drop, and the calls made back to the window.

#include "app/views/sidebar/library_sidebar.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/sidebar_item.h"
#include "app/kit/mg/sidebar_section.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/mg/tree_view.h"
#include "app/kit/qf/count_badge.h"
#include "app/kit/qf/palette.h"
#include "app/l10n/app/app_localizations.h"
#include "app/shell/menu/window_shortcuts.h"
#include "app/views/sidebar/album_drag_data.h"
#include "app/views/sidebar/sidebar_album_row.h"
#include "app/views/sidebar/sidebar_folder_row.h"
#include "app/views/sidebar/sidebar_folders.h"
#include "tests/support/english_root.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

using namespace vellora;
using shell::LibrarySection;
using shell::SectionKind;
using views::LibrarySidebar;
using views::SidebarState;

namespace {

// Count is taken as given and not summed from the children, so a fixture has to keep parent and
// child counts in step itself.
library::FolderTreeNode node(const QString& key, const QString& label, int count,
                             std::vector<library::FolderTreeNode> children = {}) {
  return library::FolderTreeNode{{key, label, count}, std::move(children)};
}

// The id and the path are unrelated here: folder keys start with the id, while the path is built
// from the name.
library::LibraryRoot root(const QString& id, const QString& name, bool available = true,
                          std::optional<library::RootUnavailableReason> reason = std::nullopt) {
  library::LibraryRoot r;
  r.id = id;
  r.path = QStringLiteral("/media/") + name;
  r.displayName = name;
  r.available = available;
  r.unavailableReason = reason;
  return r;
}

views::AlbumSummary album(qint64 id, const QString& name) {
  views::AlbumSummary a;
  a.id = id;
  a.name = name;
  // Position follows the id, so albums listed with rising ids are also in rising order.
  a.position = id;
  return a;
}

// Two roots: Photos with a named and a nameless folder, and Old Disk, moved to the trash, with
// one folder. Three albums.
SidebarState fixture() {
  SidebarState state;
  state.roots = {root("r1", "Photos"),
                 root("r2", "Old Disk", false, library::RootUnavailableReason::inTrash)};
  // Photos' 4 items are the 3 of 2020 and the 1 of misc, which itself lies in the folder with the
  // empty label.
  state.folderTree = {node("r1", "Photos", 4,
                           {node("r1/2020", "2020", 3),
                            node("r1/misc", "misc", 1, {node("r1/misc/scans", "", 1)})}),
                      node("r2", "Old Disk", 5, {node("r2/Trip", "Trip", 5)})};
  // With these keys open, every folder has a row. From the top they are r1, r1/2020, r1/misc,
  // r1/misc/scans, r2 and r2/Trip, which is why tests can address r1 as row 0 and r1/2020 as row
  // 1.
  state.expandedKeys = {"r1", "r1/misc", "r2"};
  state.rootsLoaded = true;
  state.albums = {album(1, "Trips"), album(2, "Pets"), album(3, "Food")};
  return state;
}

// Shows a sidebar in a window and writes down what it asks of the window. Nothing here acts on
// those calls: a click on a section does not change the current section, and an album order is
// recorded but not applied.
struct SidebarRig {
  vellora::testing::EnglishRoot english;
  views::EditingAlbum editing;
  LibrarySidebar* sidebar = nullptr;
  QStringList calls;
  // One entry per reorder call, each holding the complete new order of ids.
  std::vector<std::vector<qint64>> orders;

  // The callbacks below capture this, so a rig has to stay where it was built and must not be
  // copied or moved.
  explicit SidebarRig(SidebarState state, LibrarySection current = {}) {
    views::LibrarySidebarInputs inputs;
    inputs.currentSection = current;
    inputs.selectSection = [this](const LibrarySection& s) { calls << "select " + s.id(); };
    inputs.addFolder = [this] { calls << "addFolder"; };
    inputs.newAlbum = [this] { calls << "newAlbum"; };
    inputs.reorderAlbums = [this](std::vector<qint64> ids) { orders.push_back(ids); };
    inputs.folderToggled = [this](const QString& key, bool open) {
      // The bool is written as a number: closing r1 gives "toggle r1 0", opening it "toggle r1 1".
      calls << QStringLiteral("toggle %1 %2").arg(key).arg(open);
    };
    inputs.editing = &editing;
    auto* column = new QVBoxLayout(&english.window);
    column->setContentsMargins(0, 0, 0, 0);
    sidebar = new LibrarySidebar(std::move(inputs), std::move(state), &english.window);
    column->addWidget(sidebar);
    english.window.resize(280, 1000);
    english.window.show();
    // Lets the pending show and layout events run, so tests start with a sidebar that is laid out.
    QApplication::processEvents();
  }

  // Null both when no element has the key and when the element is of another type; tests use the
  // null to check that a row is absent.
  kit::MgSidebarItem* item(const char* key) const {
    return qobject_cast<kit::MgSidebarItem*>(sidebar->element(QString::fromLatin1(key)));
  }
  // Takes the key as it stands in the folder tree, such as "r1/misc/scans", and adds the prefix of
  // the row's element name.
  views::SidebarFolderRow* folder(const char* key) const {
    return qobject_cast<views::SidebarFolderRow*>(
        sidebar->element(QStringLiteral("sidebar-folder-") + QString::fromLatin1(key)));
  }
};

TEST(LibrarySidebarTest, LibraryRowsWithCountsFromOne) {
  SidebarState state = fixture();
  // The two sides of the badge limit: a count of 0 must give no badge at all, a count of 1 the
  // badge "1".
  state.sectionCounts.favorites.count = 0;
  state.sectionCounts.videos.count = 1;
  SidebarRig rig(state, LibrarySection::of(SectionKind::videos));
  for (const char* key : {"sidebar-timeline", "sidebar-calendar", "sidebar-favorites",
                          "sidebar-videos", "sidebar-hidden"}) {
    EXPECT_NE(rig.item(key), nullptr) << key;
  }
  EXPECT_EQ(rig.item("sidebar-favorites")->badge(), nullptr);
  ASSERT_NE(rig.item("sidebar-videos")->badge(), nullptr);
  EXPECT_EQ(rig.item("sidebar-videos")->badge()->text(), "1");
  EXPECT_TRUE(rig.item("sidebar-videos")->isSelected());
  EXPECT_FALSE(rig.item("sidebar-timeline")->isSelected());
  ASSERT_NE(rig.item("sidebar-hidden")->kitTooltip(), nullptr);
  EXPECT_EQ(rig.item("sidebar-hidden")->kitTooltip()->label(),
            "Hidden items stay out of the timeline, the calendar and the albums.");
  // The fixture leaves the cloud catalog inactive, so the row does not exist yet.
  EXPECT_EQ(rig.item("sidebar-cloud-trash"), nullptr);

  QTest::mouseClick(rig.item("sidebar-calendar"), Qt::LeftButton);
  EXPECT_EQ(rig.calls, QStringList{"select calendar"});

  // Favourites reach one; the cloud catalog becomes active, then goes again.
  state.sectionCounts.favorites.count = 1;
  state.cloudCatalogActive = true;
  state.cloudTrashCount = 7;
  // Rows are looked up by key again after each setState, so the test does not rely on row widgets
  // surviving it.
  rig.sidebar->setState(state);
  ASSERT_NE(rig.item("sidebar-favorites")->badge(), nullptr);
  EXPECT_EQ(rig.item("sidebar-favorites")->badge()->text(), "1");
  ASSERT_NE(rig.item("sidebar-cloud-trash"), nullptr);
  EXPECT_EQ(rig.item("sidebar-cloud-trash")->badge()->text(), "7");
  // The trash count stays at 7: the row has to go because the catalog is inactive, not because
  // there is nothing to count.
  state.cloudCatalogActive = false;
  rig.sidebar->setState(state);
  EXPECT_EQ(rig.item("sidebar-cloud-trash"), nullptr);
}

TEST(LibrarySidebarTest, FolderRowsOfAnUnavailableRootAndNamelessFolders) {
  SidebarRig rig(fixture(), LibrarySection::folder("r1/2020"));
  views::SidebarFolderRow* trashed = rig.folder("r2");
  ASSERT_NE(trashed, nullptr);
  EXPECT_EQ(trashed->content().label, "Old Disk");
  ASSERT_NE(trashed->warningTooltip(), nullptr);
  EXPECT_EQ(trashed->warningTooltip()->label(),
            "Old Disk is in the Trash. Its items stay here until it is back.");
  // Only the root's own row is dimmed; its folder Trip, checked below, keeps the normal text
  // colour and has no warning.
  EXPECT_EQ(trashed->labelColor(), kit::QfPalette::of(trashed).secondaryText().toQColor());
  // Its folders still show their names and counts.
  views::SidebarFolderRow* trip = rig.folder("r2/Trip");
  ASSERT_NE(trip, nullptr);
  EXPECT_EQ(trip->content().label, "Trip");
  EXPECT_FALSE(trip->content().warning);
  EXPECT_EQ(trip->badge()->text(), "5");
  EXPECT_EQ(trip->labelColor(), kit::QfPalette::of(trip).text().toQColor());

  // This node has an empty label, so the row has to fall back on the last part of its key,
  // "scans".
  ASSERT_NE(rig.folder("r1/misc/scans"), nullptr);
  EXPECT_EQ(rig.folder("r1/misc/scans")->content().label, "scans");
  EXPECT_EQ(rig.folder("r1")->warningTooltip(), nullptr);

  // The selected row is the current folder section's; choosing and opening go to the window.
  EXPECT_EQ(rig.sidebar->folderTree()->rows()[1].node, "r1/2020");
  EXPECT_TRUE(rig.sidebar->folderTree()->rows()[1].selected);
  // Row 0 is r1, which the fixture has open, so toggling it must report the closed state, 0.
  rig.sidebar->folderTree()->rowActivated(0);
  rig.sidebar->folderTree()->rowToggled(0);
  EXPECT_EQ(rig.calls, (QStringList{"select folder:r1", "toggle r1 0"}));
}

// Checks label and warning without building a sidebar. The localized texts come from the English
// window, which must therefore exist while the table runs.
TEST(LibrarySidebarTest, FolderRowContentTable) {
  vellora::testing::EnglishRoot english;
  const auto texts = l10n::AppLocalizations::of(&english.window);
  SidebarState state = fixture();
  // These two roots get no node in the folder tree, so their labels can only come from the root
  // list.
  state.roots.push_back(root("r3", "Locked", false, library::RootUnavailableReason::denied));
  state.roots.push_back(root("r4", "Usb", false, library::RootUnavailableReason::missing));
  const struct {
    QString key;
    int depth;
    QString label;
    std::optional<QString> warning;
  } cases[] = {
      {"r1", 0, "Photos", std::nullopt},
      {"r3", 0, "Locked",
       "Locked: the system didn't allow opening the folder. Its items stay here."},
      {"r4", 0, "Usb",
       "Usb unavailable: a disconnected disk? Its items stay here until it is back."},
      // A folder key equal to a root id below the top is not looked up as a root.
      {"r3", 1, "r3", std::nullopt},
      {"gone/a/b", 2, "b", std::nullopt},
  };
  const auto nodes = views::folderNodesByKey(state.folderTree);
  for (const auto& c : cases) {
    // Depth decides how the key is read. At depth 0 "r3" is the root Locked with its warning; at
    // depth 1 the same key is a plain folder labelled "r3". For "gone/a/b", found neither as node
    // nor root, the label is the last part, "b".
    const auto content = views::folderRowContent(state, nodes.value(c.key), c.key, c.depth, *texts);
    EXPECT_EQ(content.label, c.label) << c.key.toStdString();
    EXPECT_EQ(content.warning, c.warning) << c.key.toStdString();
  }
}

TEST(LibrarySidebarTest, FolderItemCountIsFoundDepthFirst) {
  const SidebarState state = fixture();
  // The keys lie at different depths: r1 at the top, r1/misc/scans two levels down, and r2/Trip in
  // the second root, reached only after all of r1 has been searched. A key without a node counts
  // 0.
  const std::pair<QString, qint64> cases[] = {
      {"r1", 4}, {"r1/misc/scans", 1}, {"r2/Trip", 5}, {"r9", 0}, {"", 0}};
  for (const auto& [key, count] : cases) {
    EXPECT_EQ(views::folderItemCount(state, key), count) << key.toStdString();
  }
}

TEST(LibrarySidebarTest, EmptyGroupsShowTheirHints) {
  // A default state has no albums, no roots, and roots not yet loaded.
  SidebarState state;
  SidebarRig rig(state);
  // No albums: the hint at once; no folders: only once the roots have loaded.
  EXPECT_EQ(rig.sidebar->albumsSection()->rows().size(), 1);
  EXPECT_TRUE(rig.sidebar->foldersSection()->rows().isEmpty());
  EXPECT_TRUE(rig.sidebar->folderTree()->parentWidget()->isHidden());
  // Still no roots, but now that is known to be final, so the hint takes the one row. Before
  // loading ends, it would wrongly say that there are no folders.
  state.rootsLoaded = true;
  rig.sidebar->setState(state);
  QApplication::processEvents();
  EXPECT_EQ(rig.sidebar->foldersSection()->rows().size(), 1);

  kit::MgIconButton* add = rig.sidebar->addAlbumButton();
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->tooltip(), "New Album");
  EXPECT_EQ(add->width(), 24);
  QTest::mouseClick(add, Qt::LeftButton);
  auto* addFolder = qobject_cast<kit::MgIconButton*>(rig.sidebar->element("sidebar-add-folder"));
  ASSERT_NE(addFolder, nullptr);
  QTest::mouseClick(addFolder, Qt::LeftButton);
  EXPECT_EQ(rig.calls, (QStringList{"newAlbum", "addFolder"}));
}

TEST(LibrarySidebarTest, DroppingTheFirstAlbumOnTheThirdMovesItThere) {
  SidebarRig rig(fixture(), LibrarySection::album(2));
  auto* third = qobject_cast<views::SidebarAlbumRow*>(rig.sidebar->element("sidebar-album-3"));
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(qobject_cast<views::SidebarAlbumRow*>(rig.sidebar->element("sidebar-album-2"))
                  ->item()
                  ->isSelected());
  // The test owns the mime data and keeps it until the end, because both events hold only a
  // pointer to it.
  const std::unique_ptr<QMimeData> data(views::AlbumDragData{1}.toMimeData());
  // The events go straight to the row, without a real drag, so the test has to keep the usual
  // order itself: enter first, then drop.
  QDragEnterEvent enter(QPoint(40, 16), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(third, &enter);
  QDropEvent drop(QPointF(40, 16), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(third, &drop);
  ASSERT_EQ(rig.orders.size(), 1u);
  // Album 1 leaves the front and takes the third place, so 2 and 3 each move up by one.
  EXPECT_EQ(rig.orders[0], (std::vector<qint64>{2, 3, 1}));
  rig.sidebar->dropAlbumOn(2, 2);  // on itself: nothing
  EXPECT_EQ(rig.orders.size(), 1u);
}

}  // namespace
