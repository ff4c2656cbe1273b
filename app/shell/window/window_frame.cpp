/*
 * Turns a snapshot of the library window's state into what its frame shows: the titles, the kind
 * of main area and the trailing toolbar. Callers run deriveFrameValues first and pass its result,
 * together with the same inputs, to the title, main area and toolbar functions, which rely on the
 * two matching. The window title is built in layers, from the section's name through the optional
 * count to the native title. Nothing is kept between calls, so a changed input shows up only when
 * the values are derived again.
 */
#include "app/shell/window/window_frame.h"

#include "app/l10n/app/app_localizations.h"
#include "app/views/grid/count_message.h"

#include <algorithm>
#include <array>

namespace vellora::shell {

namespace {

// Searches depth first, testing a node before its children, and returns null when no key matches.
// The pointer leads into the given tree, so it must not be kept past a change to that tree.
const library::FolderTreeNode* findFolderNode(const library::FolderTree& nodes,
                                              const QString& key) {
  for (const library::FolderTreeNode& node : nodes) {
    if (node.entry.key == key) return &node;
    if (const library::FolderTreeNode* found = findFolderNode(node.children, key)) return found;
  }
  return nullptr;
}

}  // namespace

WindowFrameValues deriveFrameValues(const WindowFrameInputs& in) {
  WindowFrameValues out;
  const views::LibraryViewState* view = in.view;
  const views::SidebarState* sidebar = in.sidebar;
  out.contentNonEmpty = view && view->loaded && !view->items.empty();
  // Without a view the filter counts as default, so a missing view is not mistaken for a filtered
  // one.
  out.filterDefault = !view || view->filter.isDefault();
  out.rootsLoaded = sidebar && sidebar->rootsLoaded;
  out.hasRoots = sidebar && !sidebar->roots.empty();
  out.hiddenLocked = in.section.kind() == SectionKind::hidden && view && view->locked;

  if (in.section.kind() == SectionKind::folder) {
    const QString& key = in.section.folderKey();
    // Only the first slash splits the key: "r1/2023/June" gives root "r1" and path "2023/June",
    // while "r1" alone gives an empty path.
    const qsizetype slash = key.indexOf(u'/');
    out.folderRootId = slash < 0 ? key : key.left(slash);
    out.folderRelativePath = slash < 0 ? QString() : key.mid(slash + 1);
    if (sidebar) {
      for (const library::LibraryRoot& root : sidebar->roots) {
        if (root.id == out.folderRootId) out.currentRoot = root;
      }
      if (const library::FolderTreeNode* node = findFolderNode(sidebar->folderTree, key)) {
        out.sectionCount = node->entry.count;
      } else if (out.folderRelativePath.isEmpty()) {
        // This second lookup matters for a key that ends at its first slash: "r1/" finds no node
        // when the tree holds "r1", yet its path is empty, so the root's count is used.
        if (const auto* node = findFolderNode(sidebar->folderTree, out.folderRootId)) {
          out.sectionCount = node->entry.count;
        }
      }
    }
  } else if (in.section.kind() == SectionKind::album) {
    if (sidebar) {
      for (const views::AlbumSummary& album : sidebar->albums) {
        if (album.id == in.section.albumId()) out.currentAlbum = album;
      }
    }
    // An album the sidebar does not list can still get its name from the view.
    if (!out.currentAlbum && view && view->album) out.currentAlbum = view->album;
  } else if (in.section.kind() == SectionKind::timeline && sidebar) {
    out.sectionCount = sidebar->totalCount;
  }

  const bool listsFiles =
      in.section.kind() == SectionKind::timeline || in.section.kind() == SectionKind::folder;
  // Right after a scan the placeholder stays only if the sidebar already counts an item, because
  // the empty view is then behind the count; with a count of 0 the section is taken as empty. A
  // filter that is not the default rules the placeholder out, since the filter itself may have
  // emptied the list. The section count must be set before this point.
  out.scanningPlaceholder = view && view->loaded && view->items.empty() && out.filterDefault &&
                            listsFiles && out.hasRoots &&
                            (in.scanning || (in.justScanned && out.sectionCount >= 1));
  return out;
}

QString sectionTitle(const l10n::AppLocalizations& texts, const WindowFrameInputs& in,
                     const WindowFrameValues& values) {
  switch (in.section.kind()) {
    case SectionKind::timeline:
      return texts.timeline();
    case SectionKind::calendar:
      return texts.calendar();
    case SectionKind::favourites:
      return texts.favorites();
    case SectionKind::videos:
      return texts.videos();
    case SectionKind::hidden:
      return texts.hidden();
    case SectionKind::cloudTrash:
      return texts.cloudTrash();
    case SectionKind::folder:
      if (!values.folderRelativePath.isEmpty()) {
        // Skipping empty parts makes "2023/June/" yield "June" instead of an empty title.
        return values.folderRelativePath.section(u'/', -1, -1, QString::SectionSkipEmpty);
      }
      if (values.currentRoot) return values.currentRoot->displayName;
      return texts.windowFoldersTitle();
    case SectionKind::album:
      if (values.currentAlbum) return values.currentAlbum->name;
      return texts.windowAlbumTitle();
  }
  return texts.timeline();
}

bool titleHasCount(const WindowFrameInputs& in, const WindowFrameValues& values) {
  // The null test on the view guards the return below, and titleWithCount depends on it too when
  // it reads the item count.
  if (!in.preferencesLoaded || !in.view || !in.view->loaded || values.scanningPlaceholder ||
      values.hiddenLocked || in.section.kind() == SectionKind::calendar) {
    return false;
  }
  return !(in.section.kind() == SectionKind::timeline && values.filterDefault &&
           in.view->items.empty());
}

QString titleWithCount(const l10n::AppLocalizations& texts, const WindowFrameInputs& in,
                       const WindowFrameValues& values) {
  const QString title = sectionTitle(texts, in, values);
  if (!titleHasCount(in, values)) return title;
  return texts.windowTitleCount(title, views::countMessage(qint64(in.view->items.size()), &texts));
}

QString nativeWindowTitle(const l10n::AppLocalizations& texts, const WindowFrameInputs& in,
                          const WindowFrameValues& values) {
  return texts.windowTitle(titleWithCount(texts, in, values));
}

MainAreaKind mainAreaKind(const WindowFrameInputs& in, const WindowFrameValues& values) {
  // A locked Hidden section on Linux gives an empty area instead of the locked one, so this test
  // has to come before the next.
  if (!in.preferencesLoaded || !values.rootsLoaded || (values.hiddenLocked && in.onLinux)) {
    return MainAreaKind::empty;
  }
  if (values.hiddenLocked) return MainAreaKind::locked;
  return MainAreaKind::content;
}

std::vector<ToolbarControl> trailingToolbar(const WindowFrameInputs& in,
                                            const WindowFrameValues& values) {
  using K = ToolbarControlKind;
  std::vector<ToolbarControl> out;
  const SectionKind kind = in.section.kind();
  if (kind == SectionKind::album) {
    out.push_back({kAlbumMoreKey, K::iconButton, kit::QfIcons::verticalEllipses, true, false});
  }
  if (kind == SectionKind::cloudTrash) {
    // Restore and purge need a selection class of at least 1, whereas emptying the trash depends
    // on loaded content and not on the selection.
    const bool targets = in.selectionClass >= 1;
    out.push_back({kRestoreKey, K::iconButton, kit::QfIcons::restore, targets, false});
    out.push_back({kPurgeKey, K::iconButton, kit::QfIcons::trashCan, targets, false});
    out.push_back(
        {kEmptyTrashKey, K::textButton, kit::QfIcons::trashCan, values.contentNonEmpty, false});
  }
  if (kind == SectionKind::hidden && !values.hiddenLocked && !in.onLinux) {
    out.push_back({kHiddenLockKey, K::iconButton, kit::QfIcons::lock, true, false});
  }
  if (kind == SectionKind::folder) {
    // Reveal shows in every folder section but is disabled while the root is unknown or
    // unavailable.
    const bool available = values.currentRoot && values.currentRoot->available;
    out.push_back({kFolderRevealKey, K::iconButton, kit::QfIcons::openExternal, available, false});
    if (values.folderRelativePath.isEmpty() && values.currentRoot) {
      out.push_back({kFolderRescanKey, K::iconButton, kit::QfIcons::reload, true, false});
      out.push_back({kFolderMoreKey, K::iconButton, kit::QfIcons::verticalEllipses, true, false});
    }
  }
  if (kind != SectionKind::calendar && !values.hiddenLocked) {
    // A filter that matches nothing must leave this button enabled, or the user could not use it
    // to bring the items back.
    out.push_back({kFilterKey, K::iconButton, kit::QfIcons::filter,
                   values.contentNonEmpty || !values.filterDefault, !values.filterDefault});
  }
  out.push_back({kZoomKey, K::zoom, kit::QfIcons::filter, true, false});
  out.push_back({kInspectorToggleKey, K::iconButton,
                 in.inspectorVisible ? kit::QfIcons::panelRightClose : kit::QfIcons::panelRight,
                 true, in.inspectorVisible});
  return out;
}

int tileEdgeOfZoomStep(int step) {
  static constexpr std::array<int, 5> kEdges{96, 128, 176, 240, 320};
  // Steps outside 0 to 4 take the nearest end, so -1 gives 96 and 7 gives 320, and the index stays
  // inside the array.
  return kEdges[std::size_t(std::clamp(step, 0, 4))];
}

}  // namespace vellora::shell
