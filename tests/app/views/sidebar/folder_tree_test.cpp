// The library service's folder tree over a real library database and real roots: counts,
// order, rows of roots that are gone, and the cache between library changes.

#include "app/library/folder_tree.h"
#include "app/database/library_index_dao.h"
#include "app/library/library_service.h"
#include "tests/app/library/library_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace vellora::library;
using vellora::database::LibraryIndexDao;
using vellora::database::LibraryItemRow;
using vellora::database::testing::imageRow;
using vellora::testing::await;
using vellora::testing::LibraryRig;

namespace {

struct TreeRig {
  LibraryRig lib;
  QTemporaryDir folders;
  LibraryIndexDao dao{lib.libraryDb};
  int nextId = 0;

  LibraryRoot addRoot(const QString& name) {
    QDir(folders.path()).mkpath(name);
    const AddRootResult added = await(lib.roots.addRoot(folders.filePath(name)));
    EXPECT_EQ(added.kind, AddRootResult::Kind::added);
    return *added.root;
  }
  // One item row per (root id, relative path), in the order given.
  void insert(const std::vector<std::pair<QString, QString>>& items) {
    std::vector<LibraryItemRow> rows;
    for (const auto& [rootId, relPath] : items) {
      rows.push_back(imageRow(QStringLiteral("f:%1").arg(++nextId, 32, 10, QLatin1Char('0')),
                              rootId, relPath, QDateTime::fromSecsSinceEpoch(1'700'000'000)));
    }
    await(dao.insertLibraryItems(std::move(rows)));
  }
  FolderTree tree() { return await(lib.service->folderTree()); }
};

FolderTreeNode node(QString key, QString label, int count, FolderTree children = {}) {
  return {{std::move(key), std::move(label), count}, std::move(children)};
}

TEST(SidebarFolderTree, CountsEveryFolderOfEachRootInRootOrder) {
  TreeRig rig;
  const QString top = rig.addRoot("Top").id;
  const QString years = rig.addRoot("Years").id;
  const QString names = rig.addRoot("Names").id;
  const QString gone = QStringLiteral("feedfacefeedfacefeedfacefeedface");
  // Roots and folders interleaved, so that no folder's items all come in one run.
  rig.insert({{years, "2020/May/1.jpg"},
              {top, "a.jpg"},
              {years, "2020/June/2.jpg"},
              {gone, "2020/May/9.jpg"},
              {names, "B/1.jpg"},
              {years, "2020/June/3.jpg"},
              {top, "b.jpg"},
              {names, "a/2.jpg"},
              {years, "2020/May/4.jpg"},
              {gone, "x.jpg"}});

  const FolderTree expected = {
      // Items at the top level only: the count, no children.
      node(top, "Top", 2),
      // One 2020 holding both months, June before May.
      node(years, "Years", 4,
           {node(years + "/2020", "2020", 4,
                 {node(years + "/2020/June", "June", 2), node(years + "/2020/May", "May", 2)})}),
      // Compared lower-cased: a before B.
      node(names, "Names", 2, {node(names + "/a", "a", 1), node(names + "/B", "B", 1)}),
  };
  // The rows of a root no longer in the list count nowhere.
  EXPECT_EQ(rig.tree(), expected);
}

TEST(SidebarFolderTree, KeptUntilTheRootsOrTheLibraryChange) {
  TreeRig rig;
  const QString root = rig.addRoot("Pictures").id;
  rig.insert({{root, "a/1.jpg"}});
  ASSERT_EQ(rig.tree().at(0).entry.count, 1);

  // Not read again between changes: a row written without a change signal is not seen.
  rig.insert({{root, "a/2.jpg"}});
  EXPECT_EQ(rig.tree().at(0).entry.count, 1);

  rig.lib.service->notifyChanged(true);
  EXPECT_EQ(rig.tree().at(0).entry.count, 2);

  rig.insert({{root, "b/3.jpg"}});
  const QString second = rig.addRoot("More").id;
  const FolderTree afterRoots = rig.tree();
  ASSERT_EQ(afterRoots.size(), 2u);
  EXPECT_EQ(afterRoots[0].entry.count, 3);
  EXPECT_EQ(afterRoots[1], node(second, "More", 0));

  // A tree computed across a change is answered, but the next call reads again.
  auto computing = rig.lib.service->folderTree();
  rig.lib.service->notifyChanged(true);
  EXPECT_EQ(await(std::move(computing)).at(0).entry.count, 3);
  rig.insert({{root, "b/4.jpg"}});
  EXPECT_EQ(rig.tree().at(0).entry.count, 4);
}

}  // namespace
