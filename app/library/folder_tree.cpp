/*
 * Builds the sidebar's tree from a flat list of item paths in two stages. Counting turns the paths
 * into one map per root, from each folder to its number of items at any depth; building then
 * groups those folders by parent and descends from the root. Folders are known only through the
 * items in them, so one without items at any depth gets no node, while a listed root always does.
 */
#include "app/library/folder_tree.h"

#include <QStringView>

#include <algorithm>

namespace vellora::library {
namespace {

QString parentFolder(const QString& folder) {
  const qsizetype slash = folder.lastIndexOf(u'/');
  return slash < 0 ? QString() : folder.left(slash);
}

QStringView folderOfPath(const QString& relPath) {
  const qsizetype slash = relPath.lastIndexOf(u'/');
  // The view points into relPath and copies nothing, so it is valid only as long as that string.
  return slash < 0 ? QStringView() : QStringView(relPath).left(slash);
}

// Adds `count` to the folder and every folder above it, the root ("") last.
void addToFolderAndAncestors(FolderCounts& counts, QString folder, int count) {
  while (true) {
    // 3 items in "a/b" add 3 to "a/b", "a" and "". This also gives every ancestor an entry, even
    // one that holds no item directly, and the tree needs those to reach the deeper folders.
    counts[folder] += count;
    if (folder.isEmpty()) return;
    folder = parentFolder(folder);
  }
}

using ChildFolders = QHash<QString, QStringList>;

std::vector<FolderTreeNode> buildChildren(const QString& rootId, const FolderCounts& counts,
                                          const ChildFolders& children, const QString& parent) {
  // A folder without subfolders has no entry here and yields an empty list, which ends the
  // recursion.
  const QStringList folders = children.value(parent);
  // Lower-cased once per folder rather than once per comparison.
  std::vector<std::pair<QString, QString>> sorted;
  sorted.reserve(std::size_t(folders.size()));
  for (const QString& folder : folders) sorted.emplace_back(folder.toLower(), folder);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FolderTreeNode> nodes;
  nodes.reserve(sorted.size());
  for (const auto& [lowered, folder] : sorted) {
    FolderTreeNode node;
    node.entry.key = rootId + u'/' + folder;
    // For a top folder lastIndexOf gives -1, so mid(0) keeps the whole name; "a/b" gives "b".
    node.entry.label = folder.mid(folder.lastIndexOf(u'/') + 1);
    node.entry.count = counts.value(folder, 0);
    node.children = buildChildren(rootId, counts, children, folder);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

QHash<QString, FolderCounts> countItemFolders(const std::vector<LibraryItemPath>& paths,
                                              const std::optional<QSet<QString>>& onlyRoots) {
  QHash<QString, FolderCounts> out;
  if (onlyRoots) {
    // All the wanted roots are inserted before counting, so the map does not grow afterwards and a
    // root missing from it is one to skip.
    for (const QString& id : *onlyRoots) out[id].insert(QString(), 0);
  }
  // Items of one folder mostly come one after the other, so a run of them is counted at once
  // and the folder's text is made only when the run ends.
  FolderCounts* runCounts = nullptr;
  QString runRoot;
  QString runFolder;
  int run = 0;
  const auto flush = [&] {
    // For "a/x", "a/y", "b/z" this runs twice, with 2 for "a" and 1 for "b", leaving "" at 3.
    if (run > 0) addToFolderAndAncestors(*runCounts, runFolder, run);
    run = 0;
  };
  for (const LibraryItemPath& item : paths) {
    const QStringView folder = folderOfPath(item.relPath);
    if (run > 0 && item.folderId == runRoot && folder == runFolder) {
      ++run;
      continue;
    }
    // Must come before runCounts and runFolder change, since it books the finished run under them.
    flush();
    // The null test matters for a first item with an empty folderId, which would equal the initial
    // runRoot and leave no map to count into.
    if (item.folderId != runRoot || !runCounts) {
      if (onlyRoots) {
        const auto it = out.find(item.folderId);
        // The flush left run at 0, so nothing is pending for the skipped item, and runRoot and
        // runCounts still describe the last counted root.
        if (it == out.end()) continue;
        runCounts = &*it;
      } else {
        // This may insert and so move the other maps, which is harmless to the old pointer: its
        // run is already booked and it is replaced here.
        runCounts = &out[item.folderId];
      }
      runRoot = item.folderId;
    }
    runFolder = folder.toString();
    run = 1;
  }
  flush();
  return out;
}

std::vector<FolderTreeNode> buildFolderTreeChildren(const QString& rootId,
                                                    const FolderCounts& counts,
                                                    const QString& parent) {
  // Grouped once by parent, so that the whole tree takes one pass over the folders.
  ChildFolders children;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
    // parentFolder("") is "" again, so without this test the root would become its own child and
    // the recursion would not end.
    if (!it.key().isEmpty()) children[parentFolder(it.key())] << it.key();
  }
  return buildChildren(rootId, counts, children, parent);
}

FolderTree buildFolderTree(const std::vector<LibraryRoot>& roots,
                           const std::vector<LibraryItemPath>& paths) {
  QSet<QString> ids;
  for (const LibraryRoot& root : roots) ids.insert(root.id);
  const QHash<QString, FolderCounts> counts = countItemFolders(paths, ids);
  FolderTree tree;
  tree.reserve(roots.size());
  for (const LibraryRoot& root : roots) {
    // On a const hash [] returns a value, not a reference into it; binding it to a const reference
    // keeps that copy alive for the loop body.
    const FolderCounts& rootCounts = counts[root.id];
    FolderTreeNode node;
    node.entry = {root.id, root.displayName, rootCounts.value(QString(), 0)};
    node.children = buildFolderTreeChildren(root.id, rootCounts, QString());
    tree.push_back(std::move(node));
  }
  return tree;
}

}  // namespace vellora::library
