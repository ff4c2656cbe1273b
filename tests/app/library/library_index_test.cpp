// The in-memory index over a real library: pages, order, drops and restores, reloads after
// the change signal, the catalog link cleanup, and the folder tree.

#include "app/library/library_index.h"
#include "app/database/library_index_dao.h"
#include "app/library/folder_tree.h"
#include "app/library/library_index_queries.h"
#include "app/library/library_link_cleanup.h"
#include "app/library/scan_changes.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <random>

using namespace vellora::library;
using vellora::database::LibraryIndexDao;
using vellora::database::LibraryItemRow;
using vellora::database::testing::imageRow;
using vellora::library::testing::Tree;
using vellora::testing::await;
using vellora::testing::LibraryRig;
using vellora::testing::LibraryRigOptions;
using vellora::testing::LogCapture;
using vellora::testing::spinUntil;

namespace {

const QString kRoot = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr qint64 kBase = 1'700'000'000;

QString itemId(int i) {
  return QStringLiteral("f:%1").arg(i, 32, 10, QLatin1Char('0'));
}

// A still taken `takenSecs` after kBase.
LibraryItemRow row(const QString& id, qint64 takenSecs, const QString& relPath = {}) {
  LibraryItemRow r = imageRow(
      id, kRoot, relPath.isEmpty() ? QStringLiteral("photos/%1.jpg").arg(id.mid(2)) : relPath,
      QDateTime::fromSecsSinceEpoch(kBase + takenSecs), 1000);
  r.mime = QStringLiteral("image/jpeg");
  return r;
}

// `count` rows, ten to each capture second, so that equal times cross page boundaries.
std::vector<LibraryItemRow> rows(int count, int first = 0) {
  std::vector<LibraryItemRow> out;
  for (int i = first; i < first + count; ++i) out.push_back(row(itemId(i), i / 10));
  return out;
}

struct IndexRig {
  LibraryRig lib;
  LibraryIndexDao dao{lib.libraryDb};
  LibraryLinkCleanup cleanup{lib.catalog};
  LibraryIndex index{*lib.service, cleanup, lib.timers};
  std::vector<LibraryIndexState> states;
  vellora::core::Subscription listening =
      index.states().listen([this](const LibraryIndexState& s) { states.push_back(s); });

  void insert(std::vector<LibraryItemRow> r) { await(dao.insertLibraryItems(std::move(r))); }
  // A change signal, and time enough for the service's throttle and the index's debounce.
  void changeAndWaitForReload() {
    const std::size_t before = states.size();
    lib.service->notifyChanged(true);
    lib.manualTimers.advanceMs(LibraryService::kChangeThrottleMs + LibraryIndex::kReloadDebounceMs);
    ASSERT_TRUE(index.refreshRunning() || states.size() > before);
    ASSERT_TRUE(spinUntil([&] { return !index.refreshRunning(); }));
  }
};

QStringList keysOf(const IndexItemList& items) {
  return items.keys();
}

TEST(LibraryIndex, ALoadPublishesEachPageThenTheLoadedIndexNewestFirst) {
  IndexRig rig;
  rig.insert(rows(2500));
  await(rig.index.ready());

  std::vector<std::pair<std::size_t, bool>> seen;
  for (const auto& s : rig.states) seen.emplace_back(s.items().size(), s.loaded());
  const std::vector<std::pair<std::size_t, bool>> expected = {
      {1000, false}, {2000, false}, {2500, false}, {2500, true}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(rig.index.firstPageDone());

  // Newest first; within one capture second the greater key first.
  QStringList want;
  for (int i = 2499; i >= 0; --i) want << itemId(i);
  EXPECT_EQ(keysOf(rig.index.state().items()), want);
  EXPECT_EQ(rig.index.state().access(), MediaAccess::authorized);
  EXPECT_EQ(rig.index.state().byKey().size(), 2500);
  EXPECT_EQ(rig.index.state().indexByKey().value(itemId(2499)), 0);
}

TEST(LibraryIndex, PagesReadOnFromTheLastRowMatchPagesCountedFromTheStartAndWholeRows) {
  IndexRig rig;
  // Many equal capture times, and ids that do not follow them.
  // Many equal capture times, and ids that do not follow them; zones, videos, turned and
  // missing files, so that every field of the items is compared.
  std::vector<LibraryItemRow> r;
  for (int i = 0; i < 730; ++i) {
    LibraryItemRow item = row(itemId((i * 37) % 730), i % 7);
    if (i % 3 == 0) item.tzOffsetMin = (i % 25 - 12) * 60;
    if (i % 5 == 0) item.takenAt = item.takenAt.addSecs(-30);
    if (i % 4 == 0) item.orientation = 5 + i % 4;
    item.width = 100 + i;
    if (i % 6 == 0) {
      item.kind = QStringLiteral("video");
      item.durationMs = i * 10;
      item.mime = std::nullopt;
    }
    if (i % 9 == 0) item.missingSince = item.modifiedAt;
    r.push_back(item);
  }
  rig.insert(r);
  auto& service = *rig.lib.service;
  std::optional<LibraryPageCursor> cursor;
  for (int start = 0; start < 800; start += 100) {
    SCOPED_TRACE(start);
    const auto counted = await(service.queryPage(start, start + 100));
    const LibraryService::Page page = await(service.queryPage(start, start + 100, cursor));
    EXPECT_EQ(page.items, counted);
    cursor = page.last;
    // The same items as the whole rows give.
    std::vector<MediaEntry> fromRows;
    for (const LibraryItemRow& whole :
         await(queryLibraryItemsPage(rig.lib.libraryDb, start, start + 100))) {
      fromRows.push_back(service.itemFromRow(whole));
    }
    EXPECT_EQ(page.items, fromRows);
  }
  EXPECT_TRUE(service.missingItemIds().contains(r[0].id));
  EXPECT_EQ(service.itemFolders().size(), 730);
}

TEST(LibraryIndex, AnEmptyLibraryPublishesOneLoadedEmptyState) {
  IndexRig rig;
  auto first = rig.index.firstPage();
  await(rig.index.ready());
  await(std::move(first));
  ASSERT_EQ(rig.states.size(), 1u);
  EXPECT_TRUE(rig.states[0].loaded());
  EXPECT_TRUE(rig.states[0].items().empty());
}

TEST(LibraryIndex, DroppedItemsStayOutOfTheRunningReloadAndAreForgottenByTheNext) {
  IndexRig rig;
  rig.insert(rows(2500));
  const QStringList dropped = {itemId(2499), itemId(3)};  // on the first and the last page
  std::size_t dropAt = 0;
  vellora::core::Subscription dropAtFirstPage = rig.index.states().listen([&](const auto& s) {
    if (dropAt == 0 && s.items().size() == 1000) {
      dropAt = rig.states.size();
      rig.index.dropItems(dropped);
    }
  });
  await(rig.index.ready());
  dropAtFirstPage.cancel();
  ASSERT_EQ(rig.states.size(), dropAt + 4) << "the drop, two more pages, the loaded state";
  for (std::size_t i = dropAt; i < rig.states.size(); ++i) {
    for (const QString& key : dropped) {
      EXPECT_FALSE(rig.states[i].byKey().contains(key)) << i << " " << key.toStdString();
    }
  }
  EXPECT_EQ(rig.index.state().items().size(), 2498u);
  EXPECT_TRUE(rig.index.state().loaded());

  // The rows are still stored: a reload that starts after the drop shows them again.
  rig.changeAndWaitForReload();
  EXPECT_EQ(rig.index.state().items().size(), 2500u);
  EXPECT_EQ(rig.index.state().items()[0].key(), itemId(2499));
}

TEST(LibraryIndex, AChangeReloadsAfterTheDebounceAndShowsNewItemsOnce) {
  IndexRig rig;
  rig.insert(rows(1500));
  await(rig.index.ready());
  const std::size_t loadStates = rig.states.size();

  rig.insert(rows(150, 5000));           // newer than everything
  rig.lib.service->notifyChanged(true);  // forced: sent at once
  rig.lib.manualTimers.advanceMs(LibraryIndex::kReloadDebounceMs - 1);
  vellora::testing::spin(20);
  EXPECT_EQ(rig.states.size(), loadStates) << "nothing before the debounce";
  rig.lib.manualTimers.advanceMs(1);
  ASSERT_TRUE(spinUntil([&] { return !rig.index.refreshRunning(); }));

  // The newest items first (not loaded false again), then the full reload adds nothing new.
  ASSERT_EQ(rig.states.size(), loadStates + 1);
  const LibraryIndexState& now = rig.index.state();
  EXPECT_TRUE(now.loaded());
  EXPECT_EQ(now.items().size(), 1650u);
  EXPECT_EQ(now.items()[0].key(), itemId(5149));
  EXPECT_EQ(now.indexByKey().size(), 1650);
}

TEST(LibraryIndex, AChangeDuringARefreshRunsItOnceMoreAfterwards) {
  IndexRig rig;
  rig.insert(rows(10));
  await(rig.index.ready());
  const qint64 loaded = rig.index.generation();

  rig.lib.service->notifyChanged(true);
  rig.lib.manualTimers.advanceMs(LibraryIndex::kReloadDebounceMs);
  ASSERT_TRUE(rig.index.refreshRunning());
  rig.lib.service->notifyChanged(true);  // two more while it runs: one more pass
  rig.lib.manualTimers.advanceMs(LibraryIndex::kReloadDebounceMs);
  rig.lib.service->notifyChanged(true);
  rig.lib.manualTimers.advanceMs(LibraryIndex::kReloadDebounceMs);
  ASSERT_TRUE(spinUntil([&] { return !rig.index.refreshRunning(); }));
  EXPECT_EQ(rig.index.generation(), loaded + 2) << "one reload for each pass";
}

TEST(LibraryIndex, RestoredItemsComeBackOnceInOrder) {
  IndexRig rig;
  rig.insert({row(itemId(1), 10), row(itemId(2), 30)});
  await(rig.index.ready());
  auto& service = *rig.lib.service;
  const MediaEntry present = service.itemFromRow(row(itemId(2), 30));
  const MediaEntry middle = service.itemFromRow(row(itemId(7), 20));

  rig.index.dropItems({itemId(7)});
  rig.index.restoreItems({present, middle, middle});
  EXPECT_EQ(keysOf(rig.index.state().items()), (QStringList{itemId(2), itemId(7), itemId(1)}));

  const std::size_t before = rig.states.size();
  rig.index.restoreItems({present});
  EXPECT_EQ(rig.states.size(), before) << "nothing new: nothing published";
}

TEST(LibraryIndex, AnEmptyIndexLeavesTheCatalogLinksAlone) {
  IndexRig rig;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  await(rig.lib.catalog.favorites.setFavorites({itemId(1), itemId(2), "c:abc"}, true, now));
  LogCapture log;
  await(rig.index.ready());
  EXPECT_TRUE(rig.index.state().loaded());
  EXPECT_EQ(await(rig.lib.catalog.mediaKeys.referencedMediaKeys()).size(), 3);
  EXPECT_TRUE(log.lines.contains(
      QStringLiteral("índice: o índice veio vazio; os vínculos de 2 itens no catálogo ficam")))
      << log.lines.join('\n').toStdString();
}

TEST(LibraryIndex, AnUnreadableLibraryPublishesALoadedStateAndKeepsTheLinks) {
  IndexRig rig;
  rig.insert({row(itemId(1), 10)});
  const QDateTime now = QDateTime::currentDateTimeUtc();
  await(rig.lib.catalog.favorites.setFavorites({itemId(1), itemId(2)}, true, now));
  await(rig.lib.libraryDb.run([](vellora::database::Session& s) {
    s.execute("ALTER TABLE library_item_model RENAME TO library_item_model_gone");
  }));
  LogCapture log;
  await(rig.index.ready());
  EXPECT_TRUE(rig.index.firstPageDone());
  EXPECT_TRUE(rig.index.state().loaded());
  EXPECT_TRUE(rig.index.state().items().empty());
  EXPECT_EQ(await(rig.lib.catalog.mediaKeys.referencedMediaKeys()).size(), 2);
  const QString lines = log.lines.join('\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("índice: falha ao ler a página 0: ")))
      << lines.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("índice: falha ao contar a biblioteca: ")))
      << lines.toStdString();
}

TEST(LibraryIndex, AReloadThatCannotReadKeepsTheIndexItHad) {
  IndexRig rig;
  rig.insert({row(itemId(1), 10), row(itemId(2), 20)});
  await(rig.index.ready());
  const LibraryIndexState before = rig.index.state();
  await(rig.lib.libraryDb.run([](vellora::database::Session& s) {
    s.execute("ALTER TABLE library_item_model RENAME TO library_item_model_gone");
  }));
  LogCapture log;
  rig.changeAndWaitForReload();
  EXPECT_EQ(rig.index.state(), before);
  EXPECT_TRUE(log.lines.join('\n').contains(QStringLiteral("índice: falha na releitura: ")))
      << log.lines.join('\n').toStdString();
}

TEST(LibraryIndex, AFullLoadPrunesTheLinksOfItemsThatLeft) {
  IndexRig rig;
  rig.insert({row(itemId(1), 10)});
  const QDateTime now = QDateTime::currentDateTimeUtc();
  await(rig.lib.catalog.favorites.setFavorites({itemId(1), itemId(2), "c:abc"}, true, now));
  await(rig.index.ready());
  QStringList left = await(rig.lib.catalog.mediaKeys.referencedMediaKeys());
  left.sort();
  EXPECT_EQ(left, (QStringList{"c:abc", itemId(1)}));
}

// Each file probes as a still whose capture time (and for some, zone) follows from its name,
// so that the scans do not depend on the host's decoders and items sort all over the list.
LibraryScanner::ProbeFunction namedTimeProbe() {
  return [](QStringList paths) -> QCoro::Task<std::vector<std::optional<MediaProbe>>> {
    std::vector<std::optional<MediaProbe>> out;
    for (const QString& path : paths) {
      const std::size_t hash = qHash(QFileInfo(path).fileName());
      MediaProbe probe;
      probe.width = 10 + int(hash % 90);
      probe.height = 10 + int(hash / 90 % 90);
      probe.orientation = 1 + int(hash / 8100 % 8);
      probe.takenAt = QDateTime::fromSecsSinceEpoch(kBase + qint64(hash % 400), Qt::UTC);
      if (hash % 3 == 0) probe.tzOffsetMin = int(hash / 3 % 25) * 60 - 720;
      out.push_back(probe);
    }
    co_return out;
  };
}

// What the index holds after following scans batch by batch is what a full read of the
// library gives, over random sequences of new, changed, moved, vanished, missing, returned
// and departed files, with batches smaller than a scan's writes.
TEST(LibraryIndexUpdates, FollowingScanBatchesEqualsAFullReload) {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);

  Tree tree;
  tree.mkdir("");
  LibraryRig lib(LibraryRigOptions{.probe = namedTimeProbe()});
  LibraryLinkCleanup cleanup{lib.catalog};
  LibraryIndex index{*lib.service, cleanup, lib.timers};
  auto& service = *lib.service;
  const AddRootResult added = await(lib.roots.addRoot(tree.root()));
  ASSERT_EQ(added.kind, AddRootResult::Kind::added);
  const QString rootId = added.root->id;
  const auto scan = [&] {
    auto action = [&] { return service.scanRoot(rootId); };
    await(service.runExclusive(action));
    lib.manualClock.advanceMs(60'000);  // so that a row missing now may depart at the next
  };

  // rel path -> bytes, and the files taken away (to bring back unchanged).
  std::map<QString, QByteArray> files;
  std::map<QString, QByteArray> away;
  int next = 0;
  const auto bytes = [&](int size) {
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out) c = char(random());
    return out;
  };
  const auto pick = [&](const auto& from) {
    auto it = from.begin();
    std::advance(it, long(random() % from.size()));
    return it->first;
  };
  const auto folder = [&] { return QStringLiteral("d%1/").arg(random() % 4); };
  const auto create = [&] {
    const QString rel = folder() + QStringLiteral("IMG_%1.jpg").arg(next++);
    files[rel] = bytes(20 + int(random() % 200));
    tree.write(rel, files[rel]);
  };
  for (int i = 0; i < 30; ++i) create();
  scan();
  await(index.ready());
  const qint64 loadedGeneration = index.generation();

  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const int operations = 1 + int(random() % 6);
    for (int i = 0; i < operations; ++i) {
      switch (random() % 5) {
        case 0:  // new
          create();
          break;
        case 1:  // changed: same path, other size
          if (!files.empty()) {
            const QString rel = pick(files);
            files[rel] = bytes(files[rel].size() + 1 + int(random() % 50));
            tree.write(rel, files[rel]);
          }
          break;
        case 2:  // moved: same size, time and extension elsewhere
          if (!files.empty()) {
            const QString rel = pick(files);
            const QString to = folder() + QStringLiteral("moved_%1.jpg").arg(next++);
            tree.write(to, files[rel]);
            QFile::remove(tree.abs(rel));
            files[to] = files[rel];
            files.erase(rel);
          }
          break;
        case 3:  // gone: missing at the next scan, departed at a later one
          if (!files.empty()) {
            const QString rel = pick(files);
            QFile::remove(tree.abs(rel));
            away[rel] = files[rel];
            files.erase(rel);
          }
          break;
        case 4:  // returned (or, once departed, new again)
          if (!away.empty()) {
            const QString rel = pick(away);
            tree.write(rel, away[rel]);
            files[rel] = away[rel];
            away.erase(rel);
          }
          break;
      }
    }
    scan();
    ASSERT_TRUE(vellora::testing::spinUntil([&] { return !index.updatesPending(); }));

    LibraryLinkCleanup freshCleanup{lib.catalog};
    LibraryIndex fresh{service, freshCleanup, lib.timers};
    await(fresh.ready());
    ASSERT_EQ(index.state().items().toVector(), fresh.state().items().toVector());
    ASSERT_EQ(index.state().missingKeys(), fresh.state().missingKeys());
    ASSERT_EQ(index.state().byKey().size(), qsizetype(fresh.state().items().size()));
    const PositionsByKey positions = index.state().indexByKey();
    qsizetype at = 0;
    for (const MediaEntry& item : fresh.state().items())
      ASSERT_EQ(positions.value(item.key()), at++);
  }
  EXPECT_EQ(index.generation(), loadedGeneration) << "followed by batches, never reloaded";
}

TEST(FolderTree, CountsEveryAncestorAndSortsChildrenByLowerCasePath) {
  const QDateTime t = QDateTime::fromSecsSinceEpoch(kBase);
  const std::vector<LibraryItemPath> paths = {
      {"r", "f:1", "top.jpg", t},          {"r", "f:2", "Trips/b.jpg", t},
      {"r", "f:3", "trips/2023/c.jpg", t}, {"r", "f:4", "trips/2023/d.jpg", t},
      {"r", "f:5", "art/e.jpg", t},        {"s", "f:6", "x/y.jpg", t},
  };
  const auto counts = countItemFolders(paths);
  EXPECT_EQ(counts["r"].value(""), 5);
  EXPECT_EQ(counts["r"].value("trips"), 2);
  EXPECT_EQ(counts["s"].value("x"), 1);

  const std::vector<FolderTreeNode> tree = buildFolderTreeChildren("r", counts["r"], "");
  const std::vector<FolderTreeNode> expected = {
      {{"r/art", "art", 1}, {}},
      {{"r/trips", "trips", 2}, {{{"r/trips/2023", "2023", 2}, {}}}},
      {{"r/Trips", "Trips", 1}, {}},
  };
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0], expected[0]);
  // "trips" and "Trips" share a lower-cased path; both are there, each with its own count.
  QStringList keys = {tree[1].entry.key, tree[2].entry.key};
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"r/Trips", "r/trips"}));
  for (const FolderTreeNode& node : tree) {
    if (node.entry.key == "r/trips") {
      EXPECT_EQ(node, expected[1]);
    }
  }
}

TEST(FolderTree, TheQueryReadsEveryItem) {
  IndexRig rig;
  rig.insert({row(itemId(1), 10, "a/b.jpg"), row(itemId(2), 20, "c.jpg")});
  auto paths = await(queryAllItemPaths(rig.lib.libraryDb));
  std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].relPath, "a/b.jpg");
  EXPECT_EQ(paths[0].folderId, kRoot);
  EXPECT_EQ(paths[1].takenAt, QDateTime::fromSecsSinceEpoch(kBase + 20));
}

// Folders whose names sort right next to "trip" byte by byte ('-', '.', '0' and case), LIKE's
// wildcards in names, a name out of ASCII, files at the root's top, and another root.
struct FolderPagesRig {
  IndexRig rig;
  const QString otherRoot = QStringLiteral("fedcba9876543210fedcba9876543210");
  FolderPagesRig() {
    const QStringList paths = {"top.jpg",        "trip/a.jpg",   "trip/b.jpg",     "trip/sub/c.jpg",
                               "trip/sub/d.jpg", "trip/e.jpg",   "trip-x/f.jpg",   "trip.old/g.jpg",
                               "trip0/h.jpg",    "trip2/i.jpg",  "Trip/j.jpg",     "tripx.jpg",
                               "a%b/k.jpg",      "a_b/l.jpg",    "axb/m.jpg",      "ünï/n.jpg",
                               "ünï/o/p.jpg",    "trip/sub.jpg", "trip/sub2/q.jpg"};
    std::vector<LibraryItemRow> r;
    for (int i = 0; i < paths.size(); ++i) r.push_back(row(itemId(i), i % 3, paths[i]));
    LibraryItemRow other = row(itemId(900), 5, "trip/z.jpg");
    other.folderId = otherRoot;
    r.push_back(other);
    rig.insert(r);
  }
};

QStringList sortedKeys(const std::vector<MediaEntry>& items) {
  QStringList keys;
  for (const MediaEntry& item : items) keys << item.key();
  keys.sort();
  return keys;
}

TEST(FolderPages, ReadOnFromTheLastPathTheyHoldTheFolderFilterRowsEachOnce) {
  FolderPagesRig f;
  auto& service = *f.rig.lib.service;
  for (const QString folder : {"", "trip", "trip/sub", "a%b", "a_b", "Trip", "ünï", "none"}) {
    SCOPED_TRACE(folder.toStdString());
    const QString key = folder.isEmpty() ? kRoot : kRoot + u'/' + folder;
    QStringList expected;
    for (const FolderItem& item : await(queryFolderItems(f.rig.lib.libraryDb, kRoot, folder))) {
      expected << item.id;
    }
    expected.sort();
    // Pages of two, read on from each page's last path, and the same counted off the start.
    std::vector<MediaEntry> readOn;
    std::optional<QString> after;
    for (int start = 0;; start += 2) {
      const LibraryService::FolderPage page =
          await(service.queryFolderPage(key, start, start + 2, after));
      EXPECT_EQ(page.items, await(service.queryFolderPage(key, start, start + 2)));
      readOn.insert(readOn.end(), page.items.begin(), page.items.end());
      after = page.lastPath;
      if (page.items.size() < 2) break;
    }
    EXPECT_EQ(sortedKeys(readOn), expected);
  }
}

// Each page is a walk of the root-and-path index from where the page before ended: no page
// sorts the folder's rows or counts off those before it.
TEST(FolderPages, APageWalksThePathIndexFromItsStart) {
  IndexRig rig;
  const auto plan = [&](const QString& folder, std::optional<QString> after) {
    const LibraryQuery q =
        folderRowsInPathOrderQuery("id",
                                   vellora::database::libraryItemsUnderFolderFilter(
                                       rig.lib.libraryDb.libraryItemModel(), kRoot, folder),
                                   folder, after, 1000, 0);
    return await(rig.lib.libraryDb.run([q](vellora::database::Session& s) {
      QString details;
      s.forEachRow("EXPLAIN QUERY PLAN " + q.sql, q.params,
                   [&](const vellora::database::RowCursor& r) { details += r.text(3) + u'\n'; });
      return details;
    }));
  };
  struct Case {
    QString folder;
    std::optional<QString> after;
    QString search;
  };
  for (const Case& c :
       std::vector<Case>{{"", std::nullopt, "library_item_folder_rel (folder_id=?)"},
                         {"", "b.jpg", "library_item_folder_rel (folder_id=? AND rel_path>?)"},
                         {"trip", std::nullopt,
                          "library_item_folder_rel (folder_id=? AND rel_path>? AND rel_path<?)"},
                         {"trip", "trip/b.jpg",
                          "library_item_folder_rel (folder_id=? AND rel_path>? AND rel_path<?)"}}) {
    const QString details = plan(c.folder, c.after);
    SCOPED_TRACE(details.toStdString());
    EXPECT_TRUE(details.contains("SEARCH library_item_model USING INDEX " + c.search));
    EXPECT_FALSE(details.contains("TEMP B-TREE"));
  }
}

}  // namespace

// A window, or a test, can let its index go while a load is still reading: the pages that
// come back afterwards must not touch it.
TEST(LibraryIndex, AnIndexGoneWhileItLoadsLetsItsLoadEndQuietly) {
  vellora::testing::LibraryRig lib;
  LibraryIndexDao dao{lib.libraryDb};
  await(dao.insertLibraryItems(rows(2500)));
  LibraryLinkCleanup cleanup{lib.catalog};
  auto index = std::make_unique<LibraryIndex>(*lib.service, cleanup, lib.timers);
  auto loading = index->ready();  // asks for its first page at once
  index.reset();
  // Later reads on the same connection come back after the index's first page has.
  EXPECT_EQ(await(lib.service->countItems()), 2500);
  EXPECT_EQ(await(lib.service->queryPage(0, 10)).size(), 10u);
}
