/*
 * Builds a gallery page with a sample library window, made of a menu bar over a sidebar, next to
 * the keyboard shortcuts sheet. Hand-written sidebar data and do-nothing menu callbacks feed the
 * real widgets, so no library has to be open. The page's localization scope is set up first,
 * because the menu model and the shortcut groups are both built with the page as their context.
 */
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/shortcuts_sheet.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/shell/menu/app_menu_bar_view.h"
#include "app/shell/menu/menu_bar_model.h"
#include "app/shell/menu/shortcut_help.h"
#include "app/views/sidebar/library_sidebar.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellora::gallery {

namespace {

using shell::LibrarySection;

// The strings are read as UTF-8, and leaving out the children makes a leaf. The inner braces fill
// the folder's own record; the children sit beside it.
library::FolderTreeNode folderNode(const char* key, const char* label, int count,
                                   std::vector<library::FolderTreeNode> children = {}) {
  return {{QString::fromUtf8(key), QString::fromUtf8(label), count}, std::move(children)};
}

// The sidebar as a library with two roots (one moved to the trash), three albums and the
// cloud catalog active shows it.
views::SidebarState sampleSidebarState() {
  views::SidebarState state;
  library::LibraryRoot photos;
  photos.id = QStringLiteral("r1");
  photos.displayName = QStringLiteral("Pictures");
  library::LibraryRoot disk;
  disk.id = QStringLiteral("r2");
  disk.displayName = QStringLiteral("Old Disk");
  // The unavailable root stays in both the root list and the folder tree, where it still has its
  // count of 88.
  disk.available = false;
  disk.unavailableReason = library::RootUnavailableReason::inTrash;
  state.roots = {photos, disk};
  // Top-level keys repeat the root ids r1 and r2. Counts are typed in, not summed, so keep them
  // consistent by hand: 640 and 564 make the 1204 of Pictures.
  state.folderTree = {
      folderNode("r1", "Pictures", 1204,
                 {folderNode("r1/2024", "2024", 640), folderNode("r1/2025", "2025", 564)}),
      folderNode("r2", "Old Disk", 88)};
  // Only r1 is expanded, so its two year folders show.
  state.expandedKeys = {QStringLiteral("r1")};
  state.rootsLoaded = true;
  // All tuples must deduce to the same type for this list to compile. Drafts has a count of 0 to
  // show an empty album.
  for (const auto& [id, name, count] : {std::tuple{1, "Lisbon 2024", 212},
                                        std::tuple{2, "Family", 58}, std::tuple{3, "Drafts", 0}}) {
    views::AlbumSummary album;
    album.id = id;
    album.name = QString::fromUtf8(name);
    album.itemCount = count;
    state.albums.push_back(album);
  }
  state.sectionCounts.favorites.count = 37;
  state.sectionCounts.videos.count = 1;
  state.cloudCatalogActive = true;
  state.cloudTrashCount = 4;
  return state;
}

// Every command present except a few the state would switch off.
shell::MenuCallbacks sampleCallbacks() {
  shell::WindowActions a;
  // The callbacks do nothing when chosen; what matters here is that they are set.
  const auto none = [] {};
  // The loop goes over pointers so that it writes to the fields of a itself. An action left out of
  // this list keeps its default value, which is how a command is shown switched off.
  for (auto* action : {&a.open,
                       &a.favourite,
                       &a.addToAlbum,
                       &a.hide,
                       &a.copy,
                       &a.trash,
                       &a.selectAll,
                       &a.selectDay,
                       &a.filter,
                       &a.newestFirst,
                       &a.oldestFirst,
                       &a.zoomIn,
                       &a.zoomOut,
                       &a.toggleSidebar,
                       &a.toggleInspectorOrInfo,
                       &a.toggleFullScreen,
                       &a.addFolder,
                       &a.rescanAll,
                       &a.newAlbum,
                       &a.openSettings,
                       &a.about,
                       &a.whatsNew,
                       &a.keyboardShortcuts,
                       &a.helpPage,
                       &a.secondHelpPage,
                       &a.sendFeedback,
                       &a.quit,
                       &a.closeWindow}) {
    *action = none;
  }
  return shell::MenuCallbacks::from(a, false);
}

class WindowChromeSample : public QWidget {
 public:
  // The page must be passed in with its localization scope already in place, since the menu model
  // is built from it here.
  explicit WindowChromeSample(QWidget* page) : QWidget(page) {
    kit::OverlayHost::install(this);
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    views::LibrarySidebarInputs inputs;
    // Album 2 is the id given to "Family" in the sample state, so that row is the current one.
    // Changing the ids there means changing this too.
    inputs.currentSection = LibrarySection::album(2);
    auto* sidebar = new views::LibrarySidebar(std::move(inputs), sampleSidebarState(), body);
    sidebar->setFixedWidth(248);
    row->addWidget(sidebar);
    // The sidebar takes 248 of the 900 pixels, and this stretch keeps the rest empty where the
    // photo grid would be.
    row->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The menu bar view is given the body, so it is the only widget added to this column.
    column->addWidget(new shell::AppMenuBarView(
        shell::buildMenuBarModel(page, sampleCallbacks(), false, true), body));
    setFixedSize(900, 760);
  }
};

}  // namespace

QWidget* buildWindowChromePage() {
  auto* page = new QWidget;
  // Fixes the language to English, whatever the system is set to. It comes before anything that is
  // built from the page.
  new l10n::LocalizationScope(page, l10n::appLocalizationDelegates(), l10n::appSupportedLocales(),
                              l10n::LocaleId{QStringLiteral("en"), {}, {}});
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addWidget(heading(QStringLiteral("Library window: in-window menu bar and sidebar")));
  auto* row = new QHBoxLayout;
  // Top alignment stops the row from stretching its items, so the sheet keeps its own height
  // beside the 760 pixel sample.
  row->addWidget(new WindowChromeSample(page), 0, Qt::AlignTop);
  auto* sheet = new kit::MgShortcutsSheet(shell::shortcutHelpGroups(page, true));
  sheet->setFixedWidth(420);
  row->addWidget(sheet, 0, Qt::AlignTop);
  // The two stretches take up spare width and height, which holds the samples at the top left when
  // the gallery window grows.
  row->addStretch(1);
  column->addLayout(row);
  column->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
