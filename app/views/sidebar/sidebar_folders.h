#pragma once

#include "app/library/folder_tree.h"
#include "app/library/library_root.h"
#include "app/views/sidebar/sidebar_state.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// The item count of the folder-tree node with `folderKey`, found depth-first; 0 without one.
// The window uses it as the count of a folder section.
qint64 folderItemCount(const SidebarState& state, const QString& folderKey);

// Every node of the tree by its key (the tree must outlive the table).
QHash<QString, const library::FolderTreeNode*> folderNodesByKey(const library::FolderTree& tree);

// What a row of the folder tree shows.
struct SidebarFolderRowContent {
  QString key;
  QString label;
  // Set for a root that is not available: why, naming the root.
  std::optional<QString> warning;
  qint64 count = 0;
  bool operator==(const SidebarFolderRowContent&) const = default;
};

// The row of `key` at `depth`: a root row (depth 0) looks its root up and, when it exists and is
// not available, carries the warning for its reason. The label is the root's display name,
// else the node's name, else the last "/" segment of the key.
SidebarFolderRowContent folderRowContent(const SidebarState& state,
                                         const library::FolderTreeNode* node, const QString& key,
                                         int depth, const l10n::AppLocalizations& texts);

}  // namespace vellora::views
