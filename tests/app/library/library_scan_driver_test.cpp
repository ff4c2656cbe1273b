// The scan driver inside the library service: what follows each scan of a root (the root's
// last scan, departures and fingerprints, thumbnail eviction, the revision and the change
// signal, the background thumbnail run) over real files, databases and the real scanner.

#include "app/library/catalog_link_purger.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace vellora::library;
using vellora::database::testing::RawSqlite;
using vellora::library::testing::Tree;
using vellora::library::testing::WithoutFileOverride;
using vellora::testing::await;
using vellora::testing::LibraryRig;
using vellora::testing::LibraryRigOptions;
using vellora::testing::LogCapture;

namespace {

// A small real JPEG; `shade` makes files of different content and size.
QByteArray jpegBytes(int shade = 0, int width = 16) {
  QImage image(width, 12, QImage::Format_RGB32);
  image.fill(QColor(40 + shade * 20, 90, 140));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return out;
}

// Every file probes as a plain still, so the scans do not depend on the host's decoders.
LibraryScanner::ProbeFunction plainProbe() {
  return [](QStringList paths) -> QCoro::Task<std::vector<std::optional<MediaProbe>>> {
    std::vector<std::optional<MediaProbe>> out;
    for (qsizetype i = 0; i < paths.size(); ++i) {
      MediaProbe probe;
      probe.width = 16;
      probe.height = 12;
      out.push_back(probe);
    }
    co_return out;
  };
}

std::string sql(const QString& text) {
  return text.toStdString();
}

class ScanDriverTest : public ::testing::Test {
 protected:
  ScanDriverTest() {
    // Both databases create their files on first use; the raw connections come after.
    await(rig.catalog.cloud.queryFingerprint(QStringLiteral("f:0")));
    await(rig.roots.roots());
    libraryRaw = std::make_unique<RawSqlite>(rig.home.appData() + "/library.sqlite");
    catalogRaw = std::make_unique<RawSqlite>(rig.home.appData() + "/vellora.sqlite");
  }

  LibraryRoot addRoot(const QString& path) {
    QDir().mkpath(path);
    const AddRootResult added = await(rig.roots.addRoot(path));
    EXPECT_EQ(added.kind, AddRootResult::Kind::added);
    return *added.root;
  }
  void image(const QString& rel, int shade = 0, qint64 mtime = 1'600'000'000) {
    tree.write(rel, jpegBytes(shade), mtime);
  }
  // One scan queued like the service's own, awaited.
  void scan(const QString& rootId, std::optional<QStringList> subpaths = std::nullopt) {
    auto action = [&]() { return service.scanRoot(rootId, subpaths); };
    await(service.runExclusive(action));
  }
  // Lets the scan that follows see the rows marked missing as missing since an earlier time.
  void later() { rig.manualClock.advanceMs(60'000); }

  QString itemId(const QString& relPath) {
    return libraryRaw->one(
        sql("SELECT id FROM library_item_model WHERE rel_path = '" + relPath + "'"));
  }
  int itemCount() { return libraryRaw->one("SELECT count(*) FROM library_item_model").toInt(); }
  void fingerprint(const QString& itemId, const QString& contentId, qint64 size) {
    catalogRaw->exec(sql("INSERT INTO media_fingerprint_model VALUES ('" + itemId + "', 1, " +
                         QString::number(size) + ", '" + contentId + "', NULL, NULL, 2)"));
  }
  QStringList fingerprintedIds() {
    return catalogRaw->rows("SELECT asset_id FROM media_fingerprint_model ORDER BY asset_id");
  }
  // content id | size | asset id, by content id.
  QStringList departures() {
    return libraryRaw->rows(
        "SELECT content_id, size, asset_id FROM library_departure_model ORDER BY content_id");
  }
  QString lastScanAt(const QString& rootId) {
    return libraryRaw->one(
        sql("SELECT last_scan_at FROM library_folder_model WHERE id = '" + rootId + "'"));
  }

  // Tests run as root, whom file modes do not stop: a test that locks a folder walks on this
  // thread without that power.
  static QCoro::Task<WalkResult> walkAsPlainUser(QString rootPath,
                                                 std::optional<QStringList> subpaths) {
    WithoutFileOverride plainUser;
    co_return walkRoot(rootPath, subpaths);
  }
  QCoro::Task<WalkResult> walk(QString rootPath, std::optional<QStringList> subpaths) {
    if (plainUserWalk) return walkAsPlainUser(rootPath, subpaths);
    return walkRootInBackground(rootPath, subpaths);
  }

  Tree tree;
  bool plainUserWalk = false;
  LibraryRig rig{LibraryRigOptions{
      .probe = plainProbe(), .walk = [this](QString rootPath, std::optional<QStringList> subpaths) {
        return walk(std::move(rootPath), std::move(subpaths));
      }}};
  LibraryService& service = *rig.service;
  std::unique_ptr<RawSqlite> libraryRaw;
  std::unique_ptr<RawSqlite> catalogRaw;
};

// A departed file leaves a note of its content only when its folder is still there (the
// file was deleted, not carried off with its folder); either way the fingerprints of the
// departed items go, and so do the links of older notes to them.
TEST_F(ScanDriverTest, DeparturesAreNotedOnlyForFilesGoneFromAListedFolder) {
  struct Case {
    const char* name;
    const char* removed;  // a file, or a whole folder
    QStringList departures;
  };
  const std::vector<Case> cases = {
      {"file deleted beside others", "a/x.jpg", {"c-old|9|NULL", "c-x|111|NULL"}},
      {"whole folder deleted", "a", {"c-old|9|NULL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree files;
    const LibraryRoot root = addRoot(files.root());
    files.write("a/x.jpg", jpegBytes(1));
    files.write("a/y.jpg", jpegBytes(2));
    files.write("b/z.jpg", jpegBytes(3));
    await(service.rescan(root.id));
    const QString x = itemId("a/x.jpg");
    const QString y = itemId("a/y.jpg");
    const QString z = itemId("b/z.jpg");
    ASSERT_FALSE(x.isEmpty());
    fingerprint(x, "c-x", 111);
    fingerprint(y, "c-y", 222);
    fingerprint(z, "c-z", 333);
    // An older note whose content the departing item still held.
    libraryRaw->exec(
        sql("INSERT INTO library_departure_model VALUES ('c-old', 9, '" + x + "', 1700000000)"));
    const int xVersion = rig.queue->versionOf(x);
    const int zVersion = rig.queue->versionOf(z);

    const QString removed = files.abs(c.removed);
    if (QFileInfo(removed).isDir()) {
      QDir(removed).removeRecursively();
    } else {
      QFile::remove(removed);
    }
    await(service.rescan(root.id));  // marks missing
    EXPECT_EQ(departures(), (QStringList{"c-old|9|" + x}));
    later();
    await(service.rescan(root.id));  // departs

    EXPECT_EQ(departures(), c.departures);
    const QStringList kept = QString(c.removed) == "a" ? QStringList{z} : QStringList{y, z};
    QStringList expectedFingerprints = kept;
    expectedFingerprints.sort();
    EXPECT_EQ(fingerprintedIds(), expectedFingerprints);
    EXPECT_GT(rig.queue->versionOf(x), xVersion);
    EXPECT_EQ(rig.queue->versionOf(z), zVersion);

    // The next case starts from empty tables.
    await(rig.roots.removeRoot(root.id));
    libraryRaw->exec("DELETE FROM library_departure_model");
    catalogRaw->exec("DELETE FROM media_fingerprint_model");
  }
}

// A changed file's old content is noted and stays linked to the item that now holds new
// content; its fingerprint goes and its thumbnails are made again.
TEST_F(ScanDriverTest, AChangedFileLeavesItsOldContentLinkedToTheItem) {
  const LibraryRoot root = addRoot(tree.root());
  image("x.jpg", 1);
  image("y.jpg", 2);
  await(service.rescan(root.id));
  const QString x = itemId("x.jpg");
  const QString y = itemId("y.jpg");
  fingerprint(x, "c-old", 5);
  fingerprint(y, "c-y", 6);
  const int xVersion = rig.queue->versionOf(x);
  const int yVersion = rig.queue->versionOf(y);
  const int revision = service.thumbnailRevision().value();

  tree.write("x.jpg", jpegBytes(4, 32), 1'600'000'500);
  await(service.rescan(root.id));

  EXPECT_EQ(itemId("x.jpg"), x);
  EXPECT_EQ(departures(), (QStringList{"c-old|5|" + x}));
  EXPECT_EQ(fingerprintedIds(), (QStringList{y}));
  EXPECT_GT(rig.queue->versionOf(x), xVersion);
  EXPECT_EQ(rig.queue->versionOf(y), yVersion);
  EXPECT_EQ(service.thumbnailRevision().value(), revision + 1);
}

// Only a scan of the whole root in which every folder could be read stamps its last scan.
TEST_F(ScanDriverTest, OnlyAWholeReadableRootScanStampsTheLastScan) {
  struct Case {
    const char* name;
    std::optional<QStringList> subpaths;
    const char* locked;  // a folder that cannot be listed, or none
    bool stamped;
  };
  const std::vector<Case> cases = {
      {"whole root", std::nullopt, nullptr, true},
      {"some folders", QStringList{"a", ""}, nullptr, false},
      {"whole root, one folder unreadable", std::nullopt, "b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree files;
    files.write("a/x.jpg", jpegBytes(1));
    files.mkdir("b");
    if (c.locked) files.chmod(c.locked, 0000);
    plainUserWalk = c.locked != nullptr;
    const LibraryRoot root = addRoot(files.root());
    rig.manualClock.advanceMs(3'600'000);
    scan(root.id, c.subpaths);

    const std::optional<LibraryRoot> stored = rig.locator.rootById(root.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(itemCount(), 1);
    if (c.stamped) {
      EXPECT_EQ(stored->lastScanAt, rig.manualClock.now());
      EXPECT_EQ(lastScanAt(root.id), QString::number(rig.manualClock.now().toSecsSinceEpoch()));
    } else {
      EXPECT_EQ(stored->lastScanAt, std::nullopt);
      EXPECT_EQ(lastScanAt(root.id), "NULL");
    }
    await(rig.roots.removeRoot(root.id));
  }
}

// The revision and a forced change event follow a scan that changed the library; a scan
// that found nothing new leaves both alone.
TEST_F(ScanDriverTest, OnlyAScanWithChangesRaisesTheRevisionAndForcesAChange) {
  const LibraryRoot root = addRoot(tree.root());
  image("x.jpg", 1);
  int events = 0;
  auto listening = service.changes().listen([&](bool) { ++events; });

  await(service.rescan(root.id));
  EXPECT_EQ(service.thumbnailRevision().value(), 1);

  events = 0;
  await(service.rescan(root.id));
  EXPECT_EQ(service.thumbnailRevision().value(), 1);
  EXPECT_EQ(events, 0);

  // Inside the change signal's throttle window (no time passes on the manual clock), only a
  // forced change gets through at once.
  service.notifyChanged();
  events = 0;
  image("y.jpg", 2);
  await(service.rescan(root.id));
  EXPECT_EQ(service.thumbnailRevision().value(), 2);
  EXPECT_EQ(events, 1);
}

// While scans wait in the queue the progress keeps naming a root; it returns to idle only
// after the last one, which alone starts the background thumbnail run.
TEST_F(ScanDriverTest, BackToBackScansKeepTheProgressUpUntilTheLast) {
  Tree second;
  const LibraryRoot first = addRoot(tree.root());
  const LibraryRoot other = addRoot(second.abs("other"));
  image("x.jpg", 1);
  image("y.jpg", 2);
  second.write("other/z.jpg", jpegBytes(3));

  std::vector<ScanProgress> seen;
  auto listening =
      service.scanProgress().changes().listen([&](const ScanProgress& p) { seen.push_back(p); });
  // A thumbnail run seen while a root is still named was started before the last scan.
  int runsSeen = 0;
  int runsDuringScans = 0;
  auto thumbs = rig.queue->progress().changes().listen([&](const ThumbnailProgress& p) {
    if (!p.running) return;
    ++runsSeen;
    if (service.scanProgress().value().rootName) ++runsDuringScans;
  });
  await(service.rescan());
  // The thumbnails are made by helper processes that start on first use: allow for their
  // start on a loaded machine.
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return rig.queue->idle(); }, 30'000));
  EXPECT_GT(runsSeen, 0);
  EXPECT_EQ(runsDuringScans, 0);

  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().rootName, std::nullopt);
  EXPECT_EQ(seen.back().filesFound, 0);
  QStringList names;
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    ASSERT_TRUE(seen[i].rootName) << "idle before the last scan, at change " << i;
    if (names.isEmpty() || names.back() != *seen[i].rootName) names << *seen[i].rootName;
  }
  EXPECT_EQ(names, (QStringList{first.displayName, other.displayName}));
  const auto counted = std::find_if(seen.begin(), seen.end(), [&](const ScanProgress& p) {
    return p.rootName == first.displayName && p.filesFound == 2;
  });
  EXPECT_NE(counted, seen.end());
  EXPECT_EQ(service.pendingActions(), 0);
}

// A rescan of an id that names no root completes and touches nothing.
TEST_F(ScanDriverTest, RescanOfAnUnknownRootScansNothing) {
  const LibraryRoot root = addRoot(tree.root());
  image("x.jpg", 1);
  std::vector<ScanProgress> seen;
  auto listening =
      service.scanProgress().changes().listen([&](const ScanProgress& p) { seen.push_back(p); });

  await(service.rescan(QStringLiteral("00000000000000000000000000000000")));

  EXPECT_EQ(itemCount(), 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(lastScanAt(root.id), "NULL");
  EXPECT_EQ(service.thumbnailRevision().value(), 0);
  EXPECT_EQ(service.pendingActions(), 0);
}

// The roots that cannot be reached are listed by name, in root order, and left out of the
// ids the thumbnail run works on.
TEST_F(ScanDriverTest, UnavailableRootsAreListedByNameAndLeftOutOfTheAvailableIds) {
  Tree second;
  const LibraryRoot first = addRoot(tree.root());
  const LibraryRoot other = addRoot(second.root());
  await(rig.roots.updateRoot(
      first.id, RootUpdate{.available = false, .reason = RootUnavailableReason::missing}));
  int changes = 0;
  auto listening = service.scanProgress().changes().listen([&](const ScanProgress&) { ++changes; });

  service.publishUnavailableRoots();
  service.publishUnavailableRoots();

  EXPECT_EQ(service.scanProgress().value().unavailableRoots, (QStringList{first.displayName}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(service.availableRootIds(), (QStringList{other.id}));
}

// A scan whose root folder has gone finds out at once: the root turns unavailable and is
// listed by name; its rows stay.
TEST_F(ScanDriverTest, AWalkThatFailsTurnsTheRootUnavailable) {
  const LibraryRoot root = addRoot(tree.root());
  image("x.jpg", 1);
  await(service.rescan(root.id));
  ASSERT_EQ(itemCount(), 1);

  QDir(tree.root()).removeRecursively();
  scan(root.id, QStringList{""});

  const std::optional<LibraryRoot> stored = rig.locator.rootById(root.id);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->available);
  EXPECT_EQ(service.scanProgress().value().unavailableRoots, (QStringList{root.displayName}));
  EXPECT_EQ(service.scanProgress().value().rootName, std::nullopt);
  EXPECT_EQ(itemCount(), 1);
}

// Two changed items that held the same old content leave one note, linked to the later
// item, and both lose their fingerprints: each one's is stale.
TEST_F(ScanDriverTest, ChangedItemsSharingOldContentBothLoseTheirFingerprints) {
  fingerprint("f:a", "c-dup", 10);
  fingerprint("f:b", "c-dup", 11);
  fingerprint("f:c", "c-c", 12);

  await(rig.departures.noteChanges({"f:a", "f:b", "f:unknown"}));

  EXPECT_EQ(departures(), (QStringList{"c-dup|11|f:b"}));
  EXPECT_EQ(libraryRaw->one("SELECT departed_at FROM library_departure_model"),
            QString::number(rig.manualClock.now().toSecsSinceEpoch()));
  EXPECT_EQ(fingerprintedIds(), (QStringList{"f:c"}));
}

// Each departure step catches and logs its own failure, so the scan's follow-up goes on.
TEST_F(ScanDriverTest, DepartureStepsLogTheirFailuresAndNeverThrow) {
  catalogRaw->exec("DROP TABLE media_fingerprint_model");
  struct Case {
    const char* name;
    QCoro::Task<> (DepartureRecorder::*step)(QStringList);
    QString line;
  };
  const std::vector<Case> cases = {
      {"departures", &DepartureRecorder::noteDepartures,
       "biblioteca: a saída de arquivos não foi anotada: DatabaseException"},
      {"fingerprints", &DepartureRecorder::dropFingerprints,
       "biblioteca: a impressão não saiu: DatabaseException"},
      {"changes", &DepartureRecorder::noteChanges,
       "biblioteca: a mudança de arquivos não foi anotada: DatabaseException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_NO_THROW(await((rig.departures.*c.step)({"f:1"})));
    EXPECT_EQ(log.lines, QStringList{c.line});
  }
}

// A scan that fails is logged and taken as a scan without changes; a failure after the scan
// fails that root's rescan, which logs it once however many roots failed.
TEST_F(ScanDriverTest, FailuresAreLoggedAndTheQueueGoesOn) {
  struct Case {
    const char* name;
    const char* dropped;
    QStringList lines;
  };
  const std::vector<Case> cases = {
      {"rows unreadable",
       "library_item_model",
       {"biblioteca: falha ao ler uma pasta: DatabaseException",
        "biblioteca: falha ao ler uma pasta: DatabaseException"}},
      {"root not stamped",
       "library_folder_model",
       {"biblioteca: falha numa leitura: DatabaseException"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryRig own{LibraryRigOptions{.probe = plainProbe()}};
    Tree a;
    Tree b;
    a.write("x.jpg", jpegBytes(1));
    b.write("y.jpg", jpegBytes(2));
    await(own.roots.addRoot(a.root()));
    await(own.roots.addRoot(b.root()));
    RawSqlite raw(own.home.appData() + "/library.sqlite");
    raw.exec(std::string("DROP TABLE ") + c.dropped);
    LogCapture log;

    await(own.service->rescan());

    // (The thumbnail run that follows has its own area and lines.)
    EXPECT_EQ(log.lines.filter(QRegularExpression("^biblioteca: ")), c.lines);
    EXPECT_EQ(own.service->scanProgress().value().rootName, std::nullopt);
    EXPECT_EQ(own.service->pendingActions(), 0);
  }
}

// Removing items from the library takes their favourite and album links with them.
TEST_F(ScanDriverTest, PurgingCatalogLinksRemovesOnlyTheGivenItems) {
  const QDateTime now = rig.manualClock.now();
  await(rig.catalog.favorites.setFavorites({"f:1", "f:2", "c:abc"}, true, now));
  CatalogLinkPurger purger(rig.catalog);

  await(purger.purgeCatalogLinksFor({"f:1", "c:abc"}));

  EXPECT_EQ(catalogRaw->rows("SELECT media_id FROM favorite_model ORDER BY media_id"),
            (QStringList{"f:2"}));
}

}  // namespace
