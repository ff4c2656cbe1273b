/*
 * Turns folder-tree nodes and library roots into what a folder row shows. A node can be found by a
 * walk for a single key or through a table of the whole tree; folderRowContent() takes a node
 * found beforehand, which may be null, and combines it with the root of the same key.
 */
#include "app/views/sidebar/sidebar_folders.h"

#include "app/l10n/app/app_localizations.h"

namespace vellora::views {

namespace {

// Looks at a node before its children and returns the first match. The pointer leads into the tree
// passed in and is valid only as long as that tree is unchanged.
const library::FolderTreeNode* findFolderNode(const library::FolderTree& nodes,
                                              const QString& key) {
  for (const library::FolderTreeNode& node : nodes) {
    if (node.entry.key == key) return &node;
    if (const library::FolderTreeNode* found = findFolderNode(node.children, key)) return found;
  }
  return nullptr;
}

void collectFolderNodes(const library::FolderTree& nodes,
                        QHash<QString, const library::FolderTreeNode*>& table) {
  for (const library::FolderTreeNode& node : nodes) {
    // insert() replaces an existing entry, so if a key occurred twice the later node would win
    // here, while findFolderNode() returns the first.
    table.insert(node.entry.key, &node);
    collectFolderNodes(node.children, table);
  }
}

}  // namespace

qint64 folderItemCount(const SidebarState& state, const QString& folderKey) {
  const library::FolderTreeNode* node = findFolderNode(state.folderTree, folderKey);
  return node ? node->entry.count : 0;
}

QHash<QString, const library::FolderTreeNode*> folderNodesByKey(const library::FolderTree& tree) {
  QHash<QString, const library::FolderTreeNode*> table;
  collectFolderNodes(tree, table);
  return table;
}

SidebarFolderRowContent folderRowContent(const SidebarState& state,
                                         const library::FolderTreeNode* node, const QString& key,
                                         int depth, const l10n::AppLocalizations& texts) {
  SidebarFolderRowContent content;
  content.key = key;
  const library::LibraryRoot* root = nullptr;
  // Roots are matched at depth 0 only, so a row further down never carries a warning.
  if (depth == 0) {
    for (const library::LibraryRoot& candidate : state.roots) {
      if (candidate.id == key) root = &candidate;
    }
  }
  if (root && !root->displayName.isEmpty()) {
    content.label = root->displayName;
  } else if (node && !node->entry.label.isEmpty()) {
    content.label = node->entry.label;
  } else {
    // The key "a/b/c" gives "c"; a key without a slash is used whole.
    content.label = key.section(u'/', -1);
  }
  if (root && !root->available) {
    const QString name = root->displayName;
    // An unavailable root with no recorded reason is treated as missing.
    switch (root->unavailableReason.value_or(library::RootUnavailableReason::missing)) {
      case library::RootUnavailableReason::inTrash:
        content.warning = texts.folderInTrash(name);
        break;
      case library::RootUnavailableReason::denied:
        content.warning = texts.folderAccessDenied(name);
        break;
      case library::RootUnavailableReason::missing:
        content.warning = texts.folderUnavailableDisconnected(name);
        break;
    }
  }
  content.count = node ? node->entry.count : 0;
  return content;
}

}  // namespace vellora::views
