#pragma once

#include "app/library/library_index_queries.h"

#include <QHash>
#include <QString>

#include <vector>

namespace vellora::library {

// One line of the sidebar's folder tree: its folder key ("<root id>" or
// "<root id>/<relative folder>"), its name and how many items it holds at any depth.
struct FolderTreeEntry {
  QString key;
  QString name;
  int count = 0;
  bool operator==(const FolderTreeEntry&) const = default;
};

struct FolderTreeNode {
  FolderTreeEntry entry;
  std::vector<FolderTreeNode> children;
  bool operator==(const FolderTreeNode&) const = default;
};

// Relative folder to the number of items in it and below it; "" (the root) counts all.
using FolderCounts = QHash<QString, int>;

// Root id to its folder counts: each item counts once for its folder and once for every
// folder above it, up to the root itself.
QHash<QString, FolderCounts> countItemFolders(const std::vector<LibraryItemPath>& paths);

// The nodes below `parent` (a relative folder, "" for the root), sorted by their lower-cased
// paths, each with its own children.
std::vector<FolderTreeNode> buildFolderTreeChildren(const QString& rootId,
                                                    const FolderCounts& counts,
                                                    const QString& parent);

}  // namespace vellora::library
