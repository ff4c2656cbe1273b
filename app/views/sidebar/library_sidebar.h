#pragma once

#include "app/shell/library_section.h"
#include "app/views/sidebar/inline_name_editor.h"
#include "app/views/sidebar/sidebar_state.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace vellora::kit {
class MgIconButton;
class MgSidebarFrame;
class MgSidebarItem;
class MgSidebarSection;
template <typename Node>
class MgTreeView;
struct AppMenuEntry;
}  // namespace vellora::kit

namespace vellora::views {

class SidebarAlbumRow;

// What the library window gives its sidebar: the section shown, the navigation and the window
// actions the rows run. Every callback may be left empty (its control then does nothing).
struct LibrarySidebarInputs {
  shell::LibrarySection currentSection{};
  std::function<void(const shell::LibrarySection&)> selectSection{};
  std::function<void()> addFolder{};
  std::function<void()> newAlbum{};
  // The menu entries of an album row (the window's album menu in its sidebar form).
  std::function<std::vector<kit::AppMenuEntry>(const AlbumSummary&)> albumMenu{};
  std::function<void(const AlbumSummary&, const QString& name)> renameAlbum{};
  std::function<void(const AlbumSummary&, const QStringList& itemKeys)> addDroppedItems{};
  // Items dropped on the add-album button: a new album holding them.
  std::function<void(const QStringList& itemKeys)> createAlbumFromDroppedItems{};
  std::function<void(std::vector<qint64> albumIds)> reorderAlbums{};
  // A folder row opened or closed (the state holder's SidebarFolderToggled).
  std::function<void(const QString& folderKey, bool expanded)> folderToggled{};
  std::function<void(const QString& folderKey, QPoint globalPosition)> folderMenu{};
  // The album whose name is being edited; must outlive the sidebar.
  EditingAlbum* editing = nullptr;
  // The footer's account card (taken); none leaves the footer empty.
  QWidget* accountCard = nullptr;
};

// The library window's left pane in the kit's sidebar frame (labelled with the View menu's
// sidebar message), built from the sidebar state:
// - Library (collapsible): timeline, calendar, favourites, videos, Hidden (with its hint as
//   tooltip) and, while the cloud catalog is active, the cloud trash; counts from 1, read as
//   "n items"; keys "sidebar-timeline" … "sidebar-cloud-trash".
// - Albums: the add-album button ("sidebar-add-album", 24 px, the new-album key in its
//   tooltip; items dropped on it make an album of them), then the album rows
//   ("sidebar-album-" + id) or the no-albums hint. An album dropped on another takes its place.
// - Folders: the add-folder button ("sidebar-add-folder"), the no-folders hint once the roots
//   have loaded and there are none, else the folder tree (4 px side padding, rows 28).
// - The footer: the account card.
// setState and setCurrentSection rebuild the rows; the tree, its focus and the groups'
// collapsed state stay. The sidebar keeps no state of its own beyond that. Made with a parent
// inside the window's localisation scope (the rows read its texts). UI thread only.
class LibrarySidebar : public QWidget {
  Q_OBJECT

 public:
  LibrarySidebar(LibrarySidebarInputs inputs, SidebarState state, QWidget* parent = nullptr);
  ~LibrarySidebar() override;

  void setState(SidebarState state);
  void setCurrentSection(shell::LibrarySection section);
  // The callbacks of a later build (the section follows).
  void setInputs(LibrarySidebarInputs inputs);

  const SidebarState& state() const { return *state_; }
  kit::MgSidebarFrame* frame() const { return frame_; }
  kit::MgSidebarSection* librarySection() const;
  kit::MgSidebarSection* albumsSection() const;
  kit::MgSidebarSection* foldersSection() const;
  // The row with this key ("sidebar-…"), or null.
  QWidget* element(const QString& key) const;
  kit::MgTreeView<QString>* folderTree() const { return tree_; }
  kit::MgIconButton* addAlbumButton() const;
  // Runs the album drop on the album list as a row drop does.
  void dropAlbumOn(qint64 draggedId, qint64 targetId);

 private:
  void rebuild();
  QWidget* buildLibrarySection();
  QWidget* buildAlbumsSection();
  QWidget* buildFoldersSection();
  void updateTree();

  LibrarySidebarInputs inputs_;
  std::shared_ptr<SidebarState> state_;
  kit::MgSidebarFrame* frame_;
  QWidget* content_;
  QVBoxLayout* column_;
  QPointer<kit::MgSidebarSection> library_;
  QPointer<kit::MgSidebarSection> albums_;
  QPointer<kit::MgSidebarSection> folders_;
  QWidget* treeBox_;
  kit::MgTreeView<QString>* tree_;
  bool libraryCollapsed_ = false;
  EditingAlbum ownEditing_;  // when the window gives none
};

}  // namespace vellora::views
