#pragma once

#include "app/library/library_index_queries.h"
#include "app/library/library_root.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace vellora::library {

// One line of the sidebar's folder tree: its folder key ("<root id>" or
// "<root id>/<relative folder>"), its label and how many items it holds at any depth.
struct FolderTreeEntry {
  QString key;
  QString label;
  int count = 0;
  bool operator==(const FolderTreeEntry&) const = default;
};

struct FolderTreeNode {
  FolderTreeEntry entry;
  std::vector<FolderTreeNode> children;
  bool operator==(const FolderTreeNode&) const = default;
};

using FolderTree = std::vector<FolderTreeNode>;

// Relative folder to the number of items in it and below it; "" (the root) counts all.
using FolderCounts = QHash<QString, int>;

// Root id to its folder counts: each item counts once for its folder and once for every
// folder above it, up to the root itself. With `onlyRoots`, every one of those roots has a
// map (holding "" with 0 when it has no item) and items of other roots are skipped.
QHash<QString, FolderCounts> countItemFolders(const std::vector<LibraryItemPath>& paths,
                                              const std::optional<QSet<QString>>& onlyRoots = {});

// The nodes below `parent` (a relative folder, "" for the root), sorted by their lower-cased
// paths, each with its own children.
std::vector<FolderTreeNode> buildFolderTreeChildren(const QString& rootId,
                                                    const FolderCounts& counts,
                                                    const QString& parent);

// One node per root, in the roots' order (key the root id, label its display name, count
// all its items), over the item paths; items of roots not in the list are not counted. Runs
// on any thread; a million paths take a while, so not on the UI thread.
FolderTree buildFolderTree(const std::vector<LibraryRoot>& roots,
                           const std::vector<LibraryItemPath>& paths);

}  // namespace vellora::library
