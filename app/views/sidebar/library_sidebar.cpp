/*
 * Builds the library window's sidebar from two stored values, the inputs and the sidebar state.
 * The setters replace one of them and call rebuild, which makes the three sections anew and passes
 * the roots and selection to the one lasting tree. Clicks, drops and toggles go the other way: the
 * handlers call whatever callback the inputs hold at that moment and leave the sidebar state
 * alone, so a change shows once a setter brings it back.
 */
#include "app/views/sidebar/library_sidebar.h"

#include "app/kit/mg/album_drop_target.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/library_panels.h"
#include "app/kit/mg/menu_entries.h"
#include "app/kit/mg/sidebar_frame.h"
#include "app/kit/mg/sidebar_item.h"
#include "app/kit/mg/sidebar_section.h"
#include "app/kit/mg/tree_view.h"
#include "app/l10n/app/app_localizations.h"
#include "app/shell/menu/window_shortcuts.h"
#include "app/views/grid/tile_drag_payload.h"
#include "app/views/sidebar/album_order.h"
#include "app/views/sidebar/sidebar_album_row.h"
#include "app/views/sidebar/sidebar_folder_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellora::views {

namespace {

using shell::LibrarySection;
using shell::SectionKind;

constexpr int kAddButtonSize = 24;
constexpr int kTreePadding = 4;
constexpr int kTreeRowHeight = 28;

}  // namespace

LibrarySidebar::LibrarySidebar(LibrarySidebarInputs inputs, SidebarState state, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      state_(std::make_shared<SidebarState>(std::move(state))) {
  const auto texts = l10n::AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  content_ = new QWidget;
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  // The tree lives as long as the sidebar, so its focus and scroll survive rebuilds; its
  // callbacks read the latest state.
  treeBox_ = new QWidget;
  auto* treeRow = new QVBoxLayout(treeBox_);
  treeRow->setContentsMargins(kTreePadding, 0, kTreePadding, 0);
  kit::MgTreeView<QString>::Config tree;
  // The tree's callbacks share this one state object. setState assigns into it rather than
  // replacing the pointer, which would leave these weak pointers empty and the tree without
  // children. They are weak because this class's members are destroyed before QWidget deletes its
  // children, so a late call must find nothing instead of a dead state.
  const std::weak_ptr<SidebarState> weakState = state_;
  QPointer<LibrarySidebar> self(this);
  tree.childrenOf = [weakState](const QString& key) {
    std::vector<QString> children;
    const std::shared_ptr<SidebarState> state = weakState.lock();
    if (!state) return children;
    const auto nodes = folderNodesByKey(state->folderTree);
    // A key without a node gives a null pointer here and so a row without children.
    if (const library::FolderTreeNode* node = nodes.value(key)) {
      for (const library::FolderTreeNode& child : node->children) {
        children.push_back(child.entry.key);
      }
    }
    return children;
  };
  tree.isExpanded = [weakState](const QString& key) {
    const std::shared_ptr<SidebarState> state = weakState.lock();
    return state && state->expandedKeys.contains(key);
  };
  // Only reports the toggle; expandedKeys, which isExpanded reads, changes when the owner sends a
  // new state.
  tree.onExpandedChanged = [self](const QString& key, bool expanded) {
    if (self && self->inputs_.folderToggled) self->inputs_.folderToggled(key, expanded);
  };
  tree.rowBuilder = [self, weakState](const kit::MgTreeRow<QString>& row,
                                      QWidget* recycled) -> QWidget* {
    const std::shared_ptr<SidebarState> state = weakState.lock();
    if (!self || !state) return recycled;
    const auto nodes = folderNodesByKey(state->folderTree);
    SidebarFolderRowContent content =
        folderRowContent(*state, nodes.value(row.node), row.node, row.depth,
                         *l10n::AppLocalizations::of(self.data()));
    // A folder row handed back by the tree is refilled in place; for null or another kind of
    // widget the cast fails and a new row is made.
    if (auto* folderRow = qobject_cast<SidebarFolderRow*>(recycled)) {
      folderRow->setContent(std::move(content));
      return folderRow;
    }
    return new SidebarFolderRow(std::move(content));
  };
  tree.onSelect = [self](const QString& key) {
    if (self && self->inputs_.selectSection) {
      self->inputs_.selectSection(LibrarySection::folder(key));
    }
  };
  tree.onContextMenu = [self](const QString& key, QPoint at) {
    if (self && self->inputs_.folderMenu) self->inputs_.folderMenu(key, at);
  };
  tree.rowHeight = kTreeRowHeight;
  tree.label = texts->backupFoldersTitle();
  tree_ = new kit::MgTreeView<QString>(std::move(tree));
  treeRow->addWidget(tree_);

  column_->addWidget(treeBox_);
  // The stretch stays last and takes the spare height, keeping the sections and the tree at the
  // top.
  column_->addStretch(1);

  QWidget* footer = inputs_.accountCard ? inputs_.accountCard : new QWidget;
  // The card now belongs to the footer, so the stored inputs must not keep a second pointer to it.
  inputs_.accountCard = nullptr;
  frame_ = new kit::MgSidebarFrame({content_}, footer, /*titleBarOverlaps=*/false, {},
                                   texts->sidebarLabel(), this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(frame_);
  // Comes last because it needs the column, the tree box and the tree to exist.
  rebuild();
}

LibrarySidebar::~LibrarySidebar() = default;

void LibrarySidebar::setState(SidebarState state) {
  // A rebuild throws away every section row, including one whose name is being edited, so an equal
  // state must not cause one.
  if (state == *state_) return;
  *state_ = std::move(state);
  rebuild();
}

void LibrarySidebar::setCurrentSection(shell::LibrarySection section) {
  if (section == inputs_.currentSection) return;
  inputs_.currentSection = std::move(section);
  rebuild();
}

// Rebuilds every time, since std::function values cannot be compared. The section in the new
// inputs replaces the current one too, and a card passed here is deleted, so the caller must not
// use it afterwards.
void LibrarySidebar::setInputs(LibrarySidebarInputs inputs) {
  delete inputs.accountCard;  // the footer is made once
  inputs.accountCard = nullptr;
  inputs_ = std::move(inputs);
  rebuild();
}

void LibrarySidebar::rebuild() {
  // The collapsed flag lives in the section about to be discarded, so it is read first and applied
  // to the replacement in buildLibrarySection. On the first build there is no section and the flag
  // stays false.
  if (library_) libraryCollapsed_ = library_->isCollapsed();
  for (QPointer<kit::MgSidebarSection>* section : {&library_, &albums_, &folders_}) {
    if (*section) {
      // A rebuild can start inside a row's own handler, for example a tap that selects a section
      // and leads to setCurrentSection. Deleting the row at once would destroy it while its code
      // still runs, so the section is taken out of the layout, hidden, and deleted later by the
      // event loop.
      column_->removeWidget(*section);
      (*section)->hide();
      (*section)->deleteLater();
    }
  }
  // The fixed indexes rely on the old sections having left the layout: the new ones take 0 to 2
  // and push the tree box to 3 and the stretch to 4.
  column_->insertWidget(0, buildLibrarySection());
  column_->insertWidget(1, buildAlbumsSection());
  column_->insertWidget(2, buildFoldersSection());
  updateTree();
}

QWidget* LibrarySidebar::buildLibrarySection() {
  const auto texts = l10n::AppLocalizations::of(this);
  const SidebarState& state = *state_;
  struct Row {
    SectionKind kind;
    QString label;
    kit::QfIcons icon;
    qint64 count;
    const char* key;
  };
  // A count of 0 here means that the row shows no number, which is how timeline, calendar and
  // hidden go without one.
  std::vector<Row> rows = {
      {SectionKind::timeline, texts->timeline(), kit::QfIcons::timeline, 0, "sidebar-timeline"},
      {SectionKind::calendar, texts->calendar(), kit::QfIcons::calendar, 0, "sidebar-calendar"},
      {SectionKind::favourites, texts->favorites(), kit::QfIcons::heart,
       state.sectionCounts.favorites.count, "sidebar-favorites"},
      {SectionKind::videos, texts->videos(), kit::QfIcons::videoCamera,
       state.sectionCounts.videos.count, "sidebar-videos"},
      {SectionKind::hidden, texts->hidden(), kit::QfIcons::lock, 0, "sidebar-hidden"},
  };
  if (state.cloudCatalogActive) {
    rows.push_back({SectionKind::cloudTrash, texts->cloudTrash(), kit::QfIcons::trashCan,
                    state.cloudTrashCount, "sidebar-cloud-trash"});
  }
  QList<QWidget*> items;
  QPointer<LibrarySidebar> self(this);
  for (const Row& row : rows) {
    kit::MgSidebarItem::Config config;
    config.label = row.label;
    config.icon = row.icon;
    if (row.count >= 1) {
      config.count = row.count;
      config.countLabel = texts->itemsCount(row.count);
    }
    // A local copy, captured by value, because the rows vector is gone by the time the item is
    // tapped.
    const LibrarySection section = LibrarySection::of(row.kind);
    config.selected = inputs_.currentSection == section;
    config.onTap = [self, section] {
      if (self && self->inputs_.selectSection) self->inputs_.selectSection(section);
    };
    if (row.kind == SectionKind::hidden) config.tooltip = texts->sidebarHiddenHint();
    auto* item = new kit::MgSidebarItem(std::move(config));
    item->setObjectName(QString::fromLatin1(row.key));
    items.append(item);
  }
  library_ = new kit::MgSidebarSection(texts->libraryHeading(), items, /*collapsible=*/true);
  library_->setObjectName(QStringLiteral("sidebar-library"));
  if (libraryCollapsed_) library_->setCollapsed(true);
  return library_;
}

QWidget* LibrarySidebar::buildAlbumsSection() {
  const auto texts = l10n::AppLocalizations::of(this);
  QPointer<LibrarySidebar> self(this);
  auto* add = new kit::MgIconButton(kit::QfIcons::plus, texts->newAlbum(), [self] {
    if (self && self->inputs_.newAlbum) self->inputs_.newAlbum();
  });
  add->setButtonSize(kAddButtonSize);
  add->setShortcut(shell::WindowShortcuts::newAlbum());
  add->setObjectName(QStringLiteral("sidebar-add-album"));
  // The add button sits inside the drop target, which goes into the section heading in its place.
  // A drop without a tile payload, without items or without a callback is ignored.
  auto* target = new kit::AlbumDropTarget(add, [self](const QMimeData& data) {
    const TileDragPayload* tiles = TileDragPayload::of(&data);
    if (!self || !tiles || !self->inputs_.createAlbumFromDroppedItems) return;
    QStringList keys;
    for (const library::MediaEntry& item : tiles->items()) keys << item.key();
    if (!keys.isEmpty()) self->inputs_.createAlbumFromDroppedItems(keys);
  });

  QList<QWidget*> rows;
  const SidebarState& state = *state_;
  if (state.albums.empty()) {
    rows.append(new kit::SidebarEmptyHint(texts->albumsEmptyMessage()));
  }
  for (const AlbumSummary& album : state.albums) {
    SidebarAlbumRow::Config config;
    config.album = album;
    config.selected = inputs_.currentSection == LibrarySection::album(album.id);
    config.onTap = [self, id = album.id] {
      if (self && self->inputs_.selectSection)
        self->inputs_.selectSection(LibrarySection::album(id));
    };
    // The entries are made now, not when the menu opens, so they are as current as the last
    // rebuild.
    if (inputs_.albumMenu) config.menuItems = inputs_.albumMenu(album);
    // All rows share one value that holds at most one album id, so starting to edit one name ends
    // the editing of another. The sidebar's own value stands in when the window gives none.
    config.editing = inputs_.editing ? inputs_.editing : &ownEditing_;
    // The album is captured as a copy, since setState overwrites the list that the loop refers to.
    config.onRename = [self, album](const QString& name) {
      if (self && self->inputs_.renameAlbum) self->inputs_.renameAlbum(album, name);
    };
    config.onDropItems = [self, album](const QStringList& keys) {
      if (self && self->inputs_.addDroppedItems) self->inputs_.addDroppedItems(album, keys);
    };
    config.onDropAlbum = [self, id = album.id](qint64 dragged) {
      if (self) self->dropAlbumOn(dragged, id);
    };
    // Parented at once: a row reads the window's texts while it is built.
    rows.append(new SidebarAlbumRow(std::move(config), content_));
  }
  albums_ = new kit::MgSidebarSection(texts->albumsTitle(), rows, /*collapsible=*/false, target);
  albums_->setObjectName(QStringLiteral("sidebar-albums"));
  return albums_;
}

QWidget* LibrarySidebar::buildFoldersSection() {
  const auto texts = l10n::AppLocalizations::of(this);
  QPointer<LibrarySidebar> self(this);
  auto* add = new kit::MgIconButton(kit::QfIcons::plus, texts->addFolder(), [self] {
    if (self && self->inputs_.addFolder) self->inputs_.addFolder();
  });
  add->setButtonSize(kAddButtonSize);
  add->setShortcut(shell::WindowShortcuts::addFolder());
  add->setObjectName(QStringLiteral("sidebar-add-folder"));
  QList<QWidget*> rows;
  // Until the roots have loaded, an empty list says nothing yet, so neither the hint nor the tree
  // is shown.
  if (state_->rootsLoaded && state_->roots.empty()) {
    rows.append(new kit::SidebarEmptyHint(texts->noFoldersYet()));
  }
  folders_ =
      new kit::MgSidebarSection(texts->backupFoldersTitle(), rows, /*collapsible=*/false, add);
  folders_->setObjectName(QStringLiteral("sidebar-folders"));
  return folders_;
}

void LibrarySidebar::updateTree() {
  std::vector<QString> roots;
  for (const library::LibraryRoot& root : state_->roots) roots.push_back(root.id);
  // Hides the whole box, so that an empty tree leaves no gap below the folders section.
  treeBox_->setVisible(!roots.empty());
  // Stays empty for a section that is not a folder, which clears the tree's earlier selection.
  std::optional<QString> selected;
  if (inputs_.currentSection.kind() == SectionKind::folder) {
    selected = inputs_.currentSection.folderKey();
  }
  // setRoots flattens again: expansion, labels and counts follow the new state.
  tree_->setSelected(std::move(selected));
  tree_->setRoots(std::move(roots));
}

// The order is worked out from the albums in the state at the time of the drop, so an album
// removed since the drag began gives no order and nothing is called. With albums 5, 8, 9, dropping
// 5 on 9 reports 8, 9, 5.
void LibrarySidebar::dropAlbumOn(qint64 draggedId, qint64 targetId) {
  std::vector<qint64> ids;
  for (const AlbumSummary& album : state_->albums) ids.push_back(album.id);
  const std::optional<std::vector<qint64>> order = reorderedAlbumIds(ids, draggedId, targetId);
  if (order && inputs_.reorderAlbums) inputs_.reorderAlbums(*order);
}

QWidget* LibrarySidebar::element(const QString& key) const {
  // Sections being replaced wait for deletion; only the current ones count.
  for (QWidget* part :
       {static_cast<QWidget*>(library_.data()), static_cast<QWidget*>(albums_.data()),
        static_cast<QWidget*>(folders_.data()), treeBox_}) {
    if (!part) continue;
    // findChild looks only at descendants, so the part's own name is checked separately; otherwise
    // "sidebar-albums" would not be found.
    if (part->objectName() == key) return part;
    if (auto* found = part->findChild<QWidget*>(key)) return found;
  }
  return nullptr;
}

kit::MgSidebarSection* LibrarySidebar::librarySection() const {
  return library_;
}

kit::MgSidebarSection* LibrarySidebar::albumsSection() const {
  return albums_;
}

kit::MgSidebarSection* LibrarySidebar::foldersSection() const {
  return folders_;
}

kit::MgIconButton* LibrarySidebar::addAlbumButton() const {
  // The search goes through all levels, as the button lies inside the drop target and not directly
  // in the section. Each rebuild makes a new button, so callers should not keep the pointer.
  return albums_ ? albums_->findChild<kit::MgIconButton*>(QStringLiteral("sidebar-add-album"))
                 : nullptr;
}

}  // namespace vellora::views
