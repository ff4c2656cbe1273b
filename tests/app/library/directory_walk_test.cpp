/*
 * Builds real folder trees on disk and checks what walkRoot reports about them: the media files in
 * walk order, the folders it listed, the cloud placeholders, and whatever it could not read.
 * Without a folder list the walk covers the whole tree; with one it stays in the folders named.
 * The ok flag speaks for the root alone, so trouble further down shows up in the unreadable sets
 * instead. Tests that take permissions away hold a WithoutFileOverride during the walk.
 */
#include "app/library/directory_walk.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace vellora::library;
using vellora::library::testing::Tree;
using vellora::library::testing::WithoutFileOverride;
using vellora::testing::await;

namespace {

// Keeps the order of the walk, so callers can check it or pass the result to set() when it doesn't
// matter.
QStringList paths(const WalkResult& r) {
  QStringList out;
  for (const WalkedFile& f : r.files) out << f.relPath;
  return out;
}

QSet<QString> set(const QStringList& l) {
  return QSet<QString>(l.begin(), l.end());
}

TEST(DirectoryWalkTest, WholeWalkKeepsRegularMediaFilesAndSkipsTheRest) {
  Tree t;
  t.write("a.jpg", "1234");
  // The extension is matched without regard to case, and the path keeps its own spelling.
  t.write("B.MP4", "12");
  t.write("notes.txt", "x");
  t.write(".hidden.jpg", "x");
  t.write("noext", "x");
  t.write("trip/c.heic", "x");
  t.write("trip/deeper/d.mov", "x");
  t.write(".cache/e.jpg", "x");
  t.write("@eaDir/f.jpg", "x");
  // Folders with these endings are not entered, again whatever their case, so the pictures inside
  // them are not found.
  t.write("Tool.APP/g.jpg", "x");
  t.write("Old.PhotosLibrary/h.jpg", "x");
  // A placeholder is reported under the name of the file it stands for: the leading dot and
  // ".icloud" go, leaving trip/i.heic. The next one would become x.txt, which is no media file, so
  // it is left out.
  t.write("trip/.i.heic.icloud", "x");
  t.write(".x.txt.icloud", "x");
  t.mkdir("empty");
  // Links are not followed: link.jpg is missing from the files, and linked-trip from the listed
  // folders, so nothing is counted twice.
  QFile::link(t.abs("a.jpg"), t.abs("link.jpg"));
  QFile::link(t.abs("trip"), t.abs("linked-trip"));

  const WalkResult r = walkRoot(t.root(), std::nullopt);

  EXPECT_TRUE(r.ok);
  EXPECT_EQ(set(paths(r)), set({"a.jpg", "B.MP4", "trip/c.heic", "trip/deeper/d.mov"}));
  // Breadth first: the root's files come before those of its folders.
  EXPECT_EQ(paths(r).last(), "trip/deeper/d.mov");
  EXPECT_EQ(r.listedDirs, set({"", "trip", "trip/deeper"}));  // "empty" held nothing
  EXPECT_EQ(r.placeholderFiles, set({"trip/i.heic"}));
  EXPECT_TRUE(r.unreadableDirs.isEmpty());
  EXPECT_FALSE(r.rootLooksEmpty());
}

TEST(DirectoryWalkTest, SizeAndModificationSecondComeFromTheFileStatus) {
  Tree t;
  t.write("a.jpg", QByteArray(1234, 'x'));
  // One nanosecond short of the next second: the time must be cut to 1'700'000'123, not rounded up
  // to 124.
  t.setMtime("a.jpg", 1'700'000'123, 999'999'999);
  const WalkResult r = walkRoot(t.root(), std::nullopt);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0], (WalkedFile{"a.jpg", 1234, 1'700'000'123}));
}

TEST(DirectoryWalkTest, MissingRootIsNotOkAndEmptyRootLooksEmpty) {
  Tree t;
  // Tree has not created its root folder yet; that happens with the first write or mkdir. A
  // missing root must not pass for an empty one.
  const WalkResult missing = walkRoot(t.root(), std::nullopt);
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.files.empty());
  EXPECT_FALSE(missing.rootLooksEmpty());

  t.mkdir("");
  const WalkResult empty = walkRoot(t.root(), std::nullopt);
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.rootLooksEmpty());

  t.write(".DS_Store", "x");  // any entry at all: not empty
  EXPECT_FALSE(walkRoot(t.root(), std::nullopt).rootLooksEmpty());
}

TEST(DirectoryWalkTest, PartialWalkListsOnlyTheGivenFoldersAndSkipsVanishedOnes) {
  Tree t;
  t.write("top.jpg", "x");
  t.write("a/one.jpg", "x");
  t.write("a/b/two.jpg", "x");
  t.write("c/three.jpg", "x");

  // The empty string stands for the root itself.
  const WalkResult r = walkRoot(t.root(), QStringList{"a", "gone", ""});

  EXPECT_TRUE(r.ok);
  // The files follow the order of the given folders, and a/b is not entered although it lies
  // inside "a".
  EXPECT_EQ(paths(r), QStringList({"a/one.jpg", "top.jpg"}));
  EXPECT_EQ(r.listedDirs, set({"a", ""}));
  // "gone" does not exist, which is not the same as being unreadable, so it appears in neither
  // set.
  EXPECT_TRUE(r.unreadableDirs.isEmpty());
}

TEST(DirectoryWalkTest, UnreadableFoldersAreReportedAndTheRootsMakesTheWalkNotOk) {
  Tree t;
  t.write("ok/a.jpg", "x");
  t.write("locked/b.jpg", "x");
  t.chmod("locked", 0000);
  {
    // A privileged process could read the folder in spite of mode 0000. The block ends this
    // restriction before the next chmod.
    WithoutFileOverride plainUser;
    const WalkResult r = walkRoot(t.root(), std::nullopt);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(paths(r), QStringList({"ok/a.jpg"}));
    EXPECT_EQ(r.unreadableDirs, set({"locked"}));
  }
  t.chmod("", 0000);
  {
    WithoutFileOverride plainUser;
    const WalkResult r = walkRoot(t.root(), std::nullopt);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.unreadableDirs, set({""}));
  }
}

TEST(DirectoryWalkTest, FileWhoseStatusCannotBeReadIsReportedNotDropped) {
  // Listing allowed, entering not: names are known, their status is not.
  Tree t;
  t.write("nosearch/a.jpg", "x");
  t.write("fine/b.jpg", "x");
  // Read permission without search permission: the folder's names can be listed, but asking for a
  // file's status fails.
  t.chmod("nosearch", 0444);
  WithoutFileOverride plainUser;
  const WalkResult r = walkRoot(t.root(), std::nullopt);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(paths(r), QStringList({"fine/b.jpg"}));
  EXPECT_TRUE(r.unreadableDirs.isEmpty());
  // The file is named here so that a caller can tell it from one that was deleted.
  EXPECT_EQ(r.unreadableFiles, set({"nosearch/a.jpg"}));
}

TEST(DirectoryWalkTest, BackgroundWalkHandsBackTheSameResult) {
  Tree t;
  t.write("a.jpg", "x");
  t.write("d/b.mov", "xy");
  // await waits for the background task's result, which is then compared, in order, with a direct
  // walk of the same tree.
  const WalkResult r = await(walkRootInBackground(t.root(), std::nullopt));
  EXPECT_EQ(paths(r), paths(walkRoot(t.root(), std::nullopt)));
}

}  // namespace
