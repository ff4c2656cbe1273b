#include "app/library/folder_tree.h"

#include <algorithm>

namespace vellora::library {
namespace {

QString parentFolder(const QString& folder) {
  const qsizetype slash = folder.lastIndexOf(u'/');
  return slash < 0 ? QString() : folder.left(slash);
}

using ChildFolders = QHash<QString, QStringList>;

std::vector<FolderTreeNode> buildChildren(const QString& rootId, const FolderCounts& counts,
                                          const ChildFolders& children, const QString& parent) {
  QStringList folders = children.value(parent);
  std::sort(folders.begin(), folders.end(),
            [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
  std::vector<FolderTreeNode> nodes;
  nodes.reserve(std::size_t(folders.size()));
  for (const QString& folder : folders) {
    FolderTreeNode node;
    node.entry.key = rootId + u'/' + folder;
    node.entry.name = folder.mid(folder.lastIndexOf(u'/') + 1);
    node.entry.count = counts.value(folder, 0);
    node.children = buildChildren(rootId, counts, children, folder);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

QHash<QString, FolderCounts> countItemFolders(const std::vector<LibraryItemPath>& paths) {
  QHash<QString, FolderCounts> out;
  for (const LibraryItemPath& item : paths) {
    FolderCounts& counts = out[item.folderId];
    QString folder = parentFolder(item.relPath);
    while (true) {
      ++counts[folder];
      if (folder.isEmpty()) break;
      folder = parentFolder(folder);
    }
  }
  return out;
}

std::vector<FolderTreeNode> buildFolderTreeChildren(const QString& rootId,
                                                    const FolderCounts& counts,
                                                    const QString& parent) {
  // Grouped once by parent, so that the whole tree takes one pass over the folders.
  ChildFolders children;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
    if (!it.key().isEmpty()) children[parentFolder(it.key())] << it.key();
  }
  return buildChildren(rootId, counts, children, parent);
}

}  // namespace vellora::library
