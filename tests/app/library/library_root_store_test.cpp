/*
 * Runs the store of library root folders against a real index database and preferences file, with
 * a fake bookmark host in every test but the last. A test calls the store through await, then
 * compares what came back with the lists sent on rootsStream and with the rows of the folder
 * table. Rows seeded through the DAO, and the older preference, have to be in place before the
 * store's first roots() call, since that call loads the table and runs the import. A second store
 * over the same database stands for a restart and shows what was really saved.
 */
#include "app/library/library_root_store.h"
#include "app/library/download_folder_store.h"
#include "app/library/item_availability.h"
#include "app/library/library_index.h"
#include "app/library/library_locator.h"
#include "host/bookmarks_channel.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/library/fake_host.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vellora::library;
using vellora::core::ManualClock;
using vellora::database::LibraryFolderModelCompanion;
using vellora::database::LibraryIndexDao;
using vellora::database::LibraryIndexDatabase;
using vellora::database::LibraryItemRow;
using vellora::database::Session;
using vellora::database::testing::imageRow;
using vellora::database::testing::StatementLog;
using vellora::database::testing::TempDataHome;
using vellora::engine::MethodCall;
using vellora::engine::MethodReply;
using vellora::shell::DesktopPreferences;
using vellora::shell::PreferencesFile;
using vellora::shell::PreferenceStore;
using vellora::testing::await;
using vellora::testing::FakeHost;
using vellora::testing::LogCapture;

namespace {

// A whole number of seconds, as the database keeps times without milliseconds; a row built with it
// compares equal after a round trip.
const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Answers "create" with bytes naming the path, like a host that can bookmark anything.
void bookmarkEverything(FakeHost& host) {
  // "/photos" is answered with the bytes "bm:/photos", so a test can work out the bookmark it
  // should find. The prefix also keeps the answer from being empty, which the store takes as a
  // failure.
  host.on("create", [](const MethodCall& call) {
    return MethodReply::success(QByteArray("bm:") +
                                call.arguments.toMap().value("path").toString().toUtf8());
  });
}

// The members are built in the order they are declared and destroyed in reverse, and later ones
// hold references or pointers to earlier ones. Moving a member can leave another using something
// that does not exist yet.
class RootStoreTest : public ::testing::Test {
 protected:
  // Adds succeed by default; a test that needs a failure replaces the answer to "create"
  // afterwards.
  RootStoreTest() { bookmarkEverything(host); }

  // A store as the app builds it after a restart: same database and preferences file.
  std::unique_ptr<LibraryRootStore> newStore() {
    // Nothing is loaded in the new store, so its first roots() has to read the table and cannot
    // show values that only `store` holds in memory.
    return std::make_unique<LibraryRootStore>(db, preferences, bookmarks, clock);
  }
  void setPreference(const QString& key, const QString& text) {
    await(preferences.setString(key, text));
  }
  // Goes round the store: no overlap check, no bookmark and no event. The caller picks the
  // position, so gaps and odd orders can be set up.
  void insertFolder(const QString& id, const QString& path, qint64 position) {
    await(dao.insertFolder(
        LibraryFolderModelCompanion::insert(id, path, displayNameForPath(path), kAdded, position)));
  }
  // One line for each row, read from the table and not from the store's list: id, path, display
  // name, position and whether a bookmark is there, as in "old1|/old/one|one|1|no bookmark".
  QStringList folderRows() {
    return await(db.run([](Session& s) {
      QStringList out;
      for (const auto r :
           s.select("SELECT id, path, display_name, position, bookmark IS NULL AS no_bookmark "
                    "FROM library_folder_model ORDER BY position")) {
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(r.read<QString>(u"id"), r.read<QString>(u"path"),
                        r.read<QString>(u"display_name"))
                   .arg(r.read<qint64>(u"position"))
                   .arg(r.read<qint64>(u"no_bookmark") ? "no bookmark" : "bookmark");
      }
      return out;
    }));
  }

  // Comes before the database so that the temporary data folder is set up when the database opens
  // and is still there when it closes.
  TempDataHome home;
  QTemporaryDir prefsDir;
  std::shared_ptr<PreferencesFile> prefsFile =
      std::make_shared<PreferencesFile>(prefsDir.filePath("preferences.json"));
  PreferenceStore preferences{prefsFile};
  LibraryIndexDatabase db;
  LibraryIndexDao dao{db};
  vellora::engine::ChannelRegistry registry;
  // Listens on the channel that `bookmarks` calls through the same registry, so the store's
  // requests for a bookmark end up in host.calls.
  FakeHost host{&registry, FolderBookmarks::kChannel};
  FolderBookmarks bookmarks{&registry};
  // The 750 ms are there to be lost: a root just added still carries them, while one read back
  // from its row shows 10:00:00 exactly.
  ManualClock clock{QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 750), Qt::UTC)};
  LibraryRootStore store{db, preferences, bookmarks, clock};
};

// All cases run on one store, so a folder added by an earlier case counts as a root for the later
// ones.
TEST_F(RootStoreTest, OverlappingFoldersAreRefused) {
  insertFolder("photos", "/photos", 0);
  insertFolder("y2024", "/archive/2024", 1);
  struct Case {
    const char* path;
    AddRootResult::Kind kind;
    const char* existing;  // id of the root involved
  };
  // Paths are compared once cleaned and by whole segments. "/photos/./2024/.." comes down to
  // "/photos" and is a duplicate, while "/photos2" only shares its first letters with "/photos"
  // and is accepted. "/" contains both seeded roots, and the one reported is "photos", at position
  // 0.
  const Case cases[] = {
      {"/photos", AddRootResult::Kind::alreadyAdded, "photos"},
      {"/photos/", AddRootResult::Kind::alreadyAdded, "photos"},
      {"/photos/./2024/..", AddRootResult::Kind::alreadyAdded, "photos"},
      {"/photos/2024", AddRootResult::Kind::insideExisting, "photos"},
      {"/archive", AddRootResult::Kind::containsExisting, "y2024"},
      {"/", AddRootResult::Kind::containsExisting, "photos"},
      {"/photos2", AddRootResult::Kind::added, nullptr},
      {"/archive/2024b", AddRootResult::Kind::added, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const AddRootResult result = await(store.addRoot(c.path));
    EXPECT_EQ(result.kind, c.kind);
    // An add refused for overlap still carries a root, the existing one it collided with.
    ASSERT_TRUE(result.root);
    if (c.existing) {
      EXPECT_EQ(result.root->id, QString::fromLatin1(c.existing));
    }
  }
  // Two seeded roots and the two accepted ones; the six refusals added nothing.
  EXPECT_EQ(await(store.roots()).size(), 4u);
}

// "/" already ends in the separator and has no last segment. A containment check that appended
// another slash would look for "//" and miss "/home", and the display name has to be the path
// itself.
TEST_F(RootStoreTest, TheFileSystemRootHoldsEveryOtherFolder) {
  const AddRootResult root = await(store.addRoot("/"));
  ASSERT_EQ(root.kind, AddRootResult::Kind::added);
  EXPECT_EQ(root.root->displayName, "/");
  EXPECT_EQ(root.root->path, "/");
  const AddRootResult inside = await(store.addRoot("/home"));
  EXPECT_EQ(inside.kind, AddRootResult::Kind::insideExisting);
}

TEST_F(RootStoreTest, ANewRootIsStoredAndPublished) {
  // Makes the first load happen before the listener is attached, so the one event counted below
  // comes from the add.
  ASSERT_TRUE(await(store.roots()).empty());
  std::vector<RootList> published;
  auto listening =
      store.rootsStream().listen([&](const RootList& list) { published.push_back(list); });

  QDir().mkpath(QDir::homePath() + "/Pictures/Trip");
  // The relative path given to addRoot is resolved against the working directory, and the stored
  // path must come out absolute and without its trailing slash.
  QDir::setCurrent(QDir::homePath());
  const AddRootResult result = await(store.addRoot("Pictures/Trip/"));
  ASSERT_EQ(result.kind, AddRootResult::Kind::added);
  const LibraryRoot& root = *result.root;
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(root.id).hasMatch())
      << root.id.toStdString();
  EXPECT_EQ(root.path, QDir::homePath() + "/Pictures/Trip");
  EXPECT_EQ(root.displayName, "Trip");
  EXPECT_EQ(root.bookmark, QByteArray("bm:") + root.path.toUtf8());
  // The root handed back keeps the clock's milliseconds; only the stored row drops them.
  EXPECT_EQ(root.addedAt, clock.now().toUTC());
  EXPECT_TRUE(root.available);
  EXPECT_TRUE(root.inBackup);
  EXPECT_EQ(root.position, 0);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0], RootList{root});
  // The host is asked about the cleaned absolute path, not the text the caller passed.
  EXPECT_EQ(host.calls.back().arguments, QVariant(QVariantMap{{"path", root.path}}));

  // After a restart the row gives the same root, its time in whole seconds.
  auto reloaded = newStore();
  const RootList roots = await(reloaded->roots());
  ASSERT_EQ(roots.size(), 1u);
  LibraryRoot expected = root;
  expected.addedAt = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0), Qt::UTC);
  EXPECT_EQ(roots[0], expected);
}

// A new root goes after the largest position, not after the number of rows. With 0, 5 and 2 taken
// it gets 6; counting rows would give 3 and put it between "c" and "b".
TEST_F(RootStoreTest, PositionsFollowTheLargest) {
  insertFolder("a", "/a", 0);
  insertFolder("b", "/b", 5);
  insertFolder("c", "/c", 2);
  const AddRootResult result = await(store.addRoot("/d"));
  EXPECT_EQ(result.root->position, 6);
  const RootList roots = await(store.roots());
  QStringList order;
  for (const auto& r : roots) order << r.id;
  // Only the first three are compared, as the id of the new root is generated.
  EXPECT_EQ(order.mid(0, 3), QStringList({"a", "c", "b"}));  // by position
}

// Goes through three ways of getting no bookmark: an error reply, a success with empty bytes, and
// a channel nobody answers. Each must end in bookmarkFailed before a row is written.
TEST_F(RootStoreTest, AFailedBookmarkLeavesNoRow) {
  LogCapture log;
  host.reply("create", MethodReply::error("create", QStringLiteral("NSCocoaErrorDomain 4")));
  EXPECT_EQ(await(store.addRoot("/nowhere")).kind, AddRootResult::Kind::bookmarkFailed);
  host.succeed("create", QByteArray());
  EXPECT_EQ(await(store.addRoot("/nowhere")).kind, AddRootResult::Kind::bookmarkFailed);
  // An empty handler takes the fake host off the channel, which gives the "no_channel" line below.
  registry.setHandler(FolderBookmarks::kChannel, {});
  EXPECT_EQ(await(store.addRoot("/nowhere")).kind, AddRootResult::Kind::bookmarkFailed);
  EXPECT_TRUE(folderRows().isEmpty());
  EXPECT_TRUE(store.currentRoots().empty());
  // The log carries a short code for each failure. Neither the host's own message nor the folder's
  // path appears in it.
  EXPECT_EQ(log.lines,
            QStringList({"biblioteca: o bookmark da pasta não foi criado (create)",
                         "biblioteca: o bookmark da pasta não foi criado (empty)",
                         "biblioteca: o bookmark da pasta não foi criado (no_channel)"}));
}

TEST_F(RootStoreTest, TwoAddsOfOneFolderAtOnceMakeOneRoot) {
  // The host takes its time, so both adds would pass the checks before either inserts.
  host.setDelayMs(30);
  // All three adds are started before the first is awaited. The overlap check of each must see the
  // result of the one before it, so the order of the calls decides which one creates the root.
  auto drop = store.addRoot("/photos");
  auto picker = store.addRoot("/photos/");
  auto inner = store.addRoot("/photos/2024");
  const AddRootResult first = await(std::move(drop));
  const AddRootResult second = await(std::move(picker));
  const AddRootResult third = await(std::move(inner));
  EXPECT_EQ(first.kind, AddRootResult::Kind::added);
  EXPECT_EQ(second.kind, AddRootResult::Kind::alreadyAdded);
  EXPECT_EQ(second.root->id, first.root->id);
  EXPECT_EQ(third.kind, AddRootResult::Kind::insideExisting);
  EXPECT_EQ(folderRows().size(), 1);
}

TEST_F(RootStoreTest, ConcurrentFirstCallsShareOneLoad) {
  insertFolder("a", "/a", 0);
  StatementLog statements;
  // Set after the row is inserted and before the first roots() call, so the log catches the load
  // itself.
  await(db.setTraceHook(statements.hook()));
  auto one = store.roots();
  auto two = store.roots();
  EXPECT_EQ(await(std::move(one)).size(), 1u);
  EXPECT_EQ(await(std::move(two)).size(), 1u);
  // Two callers and a single SELECT: the second waits for the load the first began.
  EXPECT_EQ(statements.take().filter("FROM library_folder_model").size(), 1);
  EXPECT_EQ(store.currentRoots().size(), 1u);
}

// currentRoots() answers from memory and does not start a load. A caller that needs the real list
// has to await roots() first, even when the table has rows.
TEST_F(RootStoreTest, CurrentRootsBeforeTheFirstLoadAreEmpty) {
  insertFolder("a", "/a", 0);
  EXPECT_TRUE(store.currentRoots().empty());
}

// Besides the row, a removal has to clear the reason kept in memory, so the root is first made
// unavailable to give it one.
TEST_F(RootStoreTest, RemovingARootDeletesItsItemsAndForgetsIt) {
  const LibraryRoot keep = *await(store.addRoot("/keep")).root;
  const LibraryRoot gone = *await(store.addRoot("/gone")).root;
  await(dao.insertLibraryItems({imageRow("f:1", gone.id, "a.jpg", kAdded)}));
  await(store.updateRoot(gone.id,
                         RootUpdate{.available = false, .reason = RootUnavailableReason::inTrash}));
  EXPECT_EQ(store.unavailableReasons().value(gone.id), RootUnavailableReason::inTrash);

  std::vector<RootList> published;
  // Attached after the update above, whose event would otherwise be counted with the removal's.
  auto listening = store.rootsStream().listen([&](const RootList& l) { published.push_back(l); });
  // The removal hands back the ids of the items that belonged to the root.
  EXPECT_EQ(await(store.removeRoot(gone.id)), QStringList({"f:1"}));
  EXPECT_FALSE(store.unavailableReasons().contains(gone.id));
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0], RootList{keep});
  EXPECT_EQ(folderRows().size(), 1);
}

TEST_F(RootStoreTest, UpdatesWriteOnlyWhatChanged) {
  const LibraryRoot root = *await(store.addRoot("/photos/Trip")).root;
  std::vector<RootList> published;
  auto listening = store.rootsStream().listen([&](const RootList& l) { published.push_back(l); });

  // Nothing differs: no write, no event.
  StatementLog statements;
  await(db.setTraceHook(statements.hook()));
  // "/photos/Trip/" cleans to the stored path and the root is already available, so no field
  // differs. Fields left out of a RootUpdate keep their value.
  EXPECT_EQ(
      await(store.updateRoot(root.id, RootUpdate{.path = "/photos/Trip/", .available = true})),
      root);
  EXPECT_TRUE(statements.take().filter("UPDATE").isEmpty());
  EXPECT_TRUE(published.empty());

  const QDateTime scanned(QDate(2024, 3, 2), QTime(8, 0), Qt::UTC);
  // Several fields change in one call and listeners get one event. The display name is not passed:
  // it follows the last segment of the new path.
  const auto moved =
      await(store.updateRoot(root.id, RootUpdate{.path = "/photos/Travel",
                                                 .available = false,
                                                 .reason = RootUnavailableReason::denied,
                                                 .lastScanAt = scanned}));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->displayName, "Travel");
  EXPECT_EQ(moved->unavailableReason, RootUnavailableReason::denied);
  EXPECT_FALSE(moved->available);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0], RootList{*moved});

  // The reason lives in memory only: a store that reloads finds the row unavailable and
  // reads the reason its owner remembers, here none: missing.
  auto reloaded = newStore();
  const RootList roots = await(reloaded->roots());
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].path, "/photos/Travel");
  EXPECT_EQ(roots[0].displayName, "Travel");
  EXPECT_EQ(roots[0].lastScanAt, scanned);
  EXPECT_EQ(roots[0].unavailableReason, RootUnavailableReason::missing);

  // Turning available again clears the reason, though the update does not mention it.
  const auto back = await(store.updateRoot(root.id, RootUpdate{.available = true}));
  EXPECT_EQ(back->unavailableReason, std::nullopt);
  // An id that names no root gives an empty result instead of an error.
  EXPECT_EQ(await(store.updateRoot("unknown", RootUpdate{.available = true})), std::nullopt);
}

// --- The one-time import of the older preference.

class RootsPreferenceTest : public RootStoreTest {};

// Of the eight entries only the first "old1" and "old2" come in. The others fall out for an
// undecodable bookmark, an empty path, a date that cannot be parsed, an id already in the table,
// an id repeated in the list, and a value that is not an object. A bad entry costs only itself.
TEST_F(RootsPreferenceTest, EntriesAreImportedOnceAndTheKeyRemoved) {
  insertFolder("existing", "/existing", 0);
  const QString text = QStringLiteral(
      R"([{"id":"old1","path":"/old/one","displayName":"one","addedAt":"2023-01-02T03:04:05.000Z"},)"
      R"({"id":"old2","path":"/old/two","displayName":"","addedAt":"2023-01-02T03:04:05Z","bookmark":"Ym9va21hcms="},)"
      R"({"id":"bad64","path":"/old/bad","displayName":"bad","addedAt":"2023-01-02T03:04:05Z","bookmark":"not base64!!"},)"
      R"({"id":"nopath","path":"","displayName":"x","addedAt":"2023-01-02T03:04:05Z"},)"
      R"({"id":"nodate","path":"/old/nodate","displayName":"x","addedAt":"last year"},)"
      R"({"id":"existing","path":"/elsewhere","displayName":"x","addedAt":"2023-01-02T03:04:05Z"},)"
      R"({"id":"old1","path":"/old/again","displayName":"x","addedAt":"2023-01-02T03:04:05Z"},)"
      R"(42])");
  setPreference(LibraryRootStore::kRootsPreference, text);

  const RootList roots = await(store.roots());
  // Imported rows go after the existing ones, at positions 1 and 2. The empty display name of
  // "old2" is kept as it is and not derived from the path.
  EXPECT_EQ(folderRows(),
            QStringList({"existing|/existing|existing|0|no bookmark",
                         "old1|/old/one|one|1|no bookmark", "old2|/old/two||2|bookmark"}));
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(roots[2].bookmark, QByteArray("bookmark"));
  EXPECT_EQ(roots[1].addedAt, QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));
  // The key goes even though some entries were skipped, so those are not tried again.
  EXPECT_EQ(await(preferences.getString(LibraryRootStore::kRootsPreference)), std::nullopt);

  // The next start finds no key and imports nothing more.
  auto again = newStore();
  EXPECT_EQ(await(again->roots()).size(), 3u);
}

// With no rows in the table, positions start at 0. An entry without a bookmark is still good,
// unlike one whose bookmark cannot be decoded.
TEST_F(RootsPreferenceTest, AGoodEntryWithoutBookmarkBecomesTheFirstRow) {
  setPreference(
      LibraryRootStore::kRootsPreference,
      R"([{"id":"r","path":"/p","displayName":"p","addedAt":"2023-05-06T07:08:09+02:00"}])");
  const RootList roots = await(store.roots());
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].position, 0);
  EXPECT_EQ(roots[0].bookmark, std::nullopt);
  // 07:08:09 at +02:00 is 05:08:09 in UTC, the form in which the time is kept.
  EXPECT_EQ(roots[0].addedAt, QDateTime(QDate(2023, 5, 6), QTime(5, 8, 9), Qt::UTC));
  EXPECT_EQ(await(preferences.getString(LibraryRootStore::kRootsPreference)), std::nullopt);
}

// The key is removed here too; if it stayed, every start would log the same line.
TEST_F(RootsPreferenceTest, TextThatIsNotJsonIsLoggedAndRemoved) {
  LogCapture log;
  setPreference(LibraryRootStore::kRootsPreference, "[{not json");
  EXPECT_TRUE(await(store.roots()).empty());
  EXPECT_EQ(log.lines,
            QStringList({"biblioteca: a preferência antiga das raízes não era legível"}));
  EXPECT_EQ(await(preferences.getString(LibraryRootStore::kRootsPreference)), std::nullopt);
}

TEST_F(RootsPreferenceTest, AnUnreadablePreferencesStoreLeavesTheKey) {
  LogCapture log;
  // A preferences "file" that is a folder cannot be read.
  QTemporaryDir dir;
  // A folder is made at the very path where the preferences file is expected, so reading it fails.
  const QString path = dir.filePath("preferences.json");
  ASSERT_TRUE(QDir().mkpath(path));
  PreferenceStore broken(std::make_shared<PreferencesFile>(path));
  LibraryRootStore withBroken(db, broken, bookmarks, clock);
  insertFolder("a", "/a", 0);
  // Failing to read the older preference must not cost the user the roots already in the table:
  // the error is logged and the load goes on.
  EXPECT_EQ(await(withBroken.roots()).size(), 1u);
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_EQ(log.lines[0],
            "biblioteca: falha ao ler a preferência antiga das raízes: PreferencesFileException");
}

// --- Lookups.

TEST_F(RootStoreTest, LocateFindsTheRowRootAndPath) {
  const LibraryRoot root = *await(store.addRoot("/photos")).root;
  const LibraryItemRow row = imageRow("f:0123", root.id, "2024/trip/a.jpg", kAdded);
  await(dao.insertLibraryItems({row}));
  // Combines the item's row from the database with its root from the store, so both have to know
  // the item for it to be found.
  LibraryLocator locator(store, db);

  const auto found = await(locator.locate("f:0123"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, "/photos/2024/trip/a.jpg");
  EXPECT_EQ(found->root, root);
  EXPECT_EQ(found->row.relPath, row.relPath);
  EXPECT_EQ(locator.rootById(root.id), root);

  // Neither key has a row in the index, so the answer is empty rather than an error.
  EXPECT_EQ(await(locator.locate("c:" + QString(64, 'a'))), std::nullopt);
  EXPECT_EQ(await(locator.locate("f:unknown")), std::nullopt);
  await(store.removeRoot(root.id));
  await(dao.insertLibraryItems({row}));  // an orphan row of a removed root
  EXPECT_EQ(await(locator.locate("f:0123")), std::nullopt);
  EXPECT_EQ(locator.rootById(root.id), std::nullopt);
}

// An item cannot be reached when the index has its file missing, or when its root is cached
// and not available; a root the cache does not know, or a key not listed, says nothing.
TEST_F(RootStoreTest, UnavailableItemsAreMissingOrUnderAnUnavailableRoot) {
  const LibraryRoot here = *await(store.addRoot("/photos")).root;
  const LibraryRoot away = *await(store.addRoot("/away")).root;
  // Replaces the list the locator consults, which leaves "/away" known but not available.
  store.publish({here, away.copyWith({.available = false})});
  LibraryLocator locator(store, db);
  // The entries differ only in key, root and missing flag; name and date are the same for all.
  const auto item = [](const char* key, QString root, bool missing) {
    MediaEntry::Fields f;
    f.key = QString::fromLatin1(key);
    f.name = QStringLiteral("a.jpg");
    f.takenTime = kAdded;
    f.rootId = std::move(root);
    f.isMissing = missing;
    return MediaEntry(f);
  };
  const LibraryIndexState state(
      IndexItemList(std::vector<MediaEntry>{item("f:1", here.id, true), item("f:2", here.id, false),
                                            item("f:3", away.id, false),
                                            item("f:4", QStringLiteral("unknown"), false)}),
      MediaAccess::authorized, true);
  const std::pair<const char*, bool> cases[] = {
      {"f:1", true}, {"f:2", false}, {"f:3", true}, {"f:4", false}, {"c:elsewhere", false}};
  for (const auto& [key, unavailable] : cases) {
    EXPECT_EQ(isUnavailable(state, QString::fromLatin1(key), locator), unavailable) << key;
  }
}

// Joining adds a slash only where one is needed: "/" must not give "//a/b.jpg", and an empty
// relative path gives the root itself with no slash at its end.
TEST(JoinRootPath, JoinsSegments) {
  EXPECT_EQ(joinRootPath("/photos", "a/b.jpg"), "/photos/a/b.jpg");
  EXPECT_EQ(joinRootPath("/", "a/b.jpg"), "/a/b.jpg");
  EXPECT_EQ(joinRootPath("/photos", ""), "/photos");
}

// The preference holds the id of a root, not a path. It is looked up again on each call, so a
// changed preference takes effect at once, and an id that names no root gives no download folder.
TEST_F(RootStoreTest, TheDownloadFolderIsARoot) {
  DesktopPreferences desktop(preferences);
  DownloadFolderStore downloads(desktop, store);
  const LibraryRoot root = *await(store.addRoot("/downloads")).root;
  EXPECT_EQ(await(downloads.downloadRoot()), std::nullopt);
  setPreference(DesktopPreferences::kDownloadFolder, root.id);
  EXPECT_EQ(await(downloads.downloadRoot()), root);
  setPreference(DesktopPreferences::kDownloadFolder, "gone");
  EXPECT_EQ(await(downloads.downloadRoot()), std::nullopt);
  setPreference(DesktopPreferences::kDownloadFolder, "");
  EXPECT_EQ(await(downloads.downloadRoot()), std::nullopt);
}

// --- Through the host's real bookmarks channel.

TEST(RootStoreWithHost, AddsAFolderWithARealBookmark) {
  TempDataHome home;
  QTemporaryDir prefsDir;
  PreferenceStore preferences(std::make_shared<PreferencesFile>(prefsDir.filePath("p.json")));
  LibraryIndexDatabase db;
  vellora::engine::ChannelRegistry registry;
  vellora::host::BookmarksChannel host;
  registry.setHandler(FolderBookmarks::kChannel,
                      [&host](const MethodCall& call, vellora::engine::MethodResult result) {
                        // The channel is captured by reference, so it has to live as long as calls
                        // can arrive.
                        host.handle(call, result);
                      });
  FolderBookmarks bookmarks(&registry);
  ManualClock clock;
  LibraryRootStore store(db, preferences, bookmarks, clock);

  const QString folder = QDir::homePath() + "/real-root";
  ASSERT_TRUE(QDir().mkpath(folder));
  const AddRootResult added = await(store.addRoot(folder));
  ASSERT_EQ(added.kind, AddRootResult::Kind::added);
  // A real bookmark's bytes are the host's own business, so the test resolves them and checks that
  // they lead back to the folder instead of comparing them.
  const auto resolved = await(bookmarks.resolve(*added.root->bookmark));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, folder);
  EXPECT_FALSE(resolved->stale);
  EXPECT_TRUE(await(bookmarks.startAccess(folder)));

  // A folder that does not exist gets no bookmark and no row.
  EXPECT_EQ(await(store.addRoot(QDir::homePath() + "/no-such-folder")).kind,
            AddRootResult::Kind::bookmarkFailed);
  // Still only the real folder: the failed add left nothing in the list.
  EXPECT_EQ(await(store.roots()).size(), 1u);
}

}  // namespace
