#include "tests/app/library/scanner_fixture.h"

#include <QDir>

using namespace vellora::library;

namespace {

using namespace vellora::library::testing;

// The two halves of a live photo often land apart (a sync client writes one, then the other);
// whichever comes first and whenever the second one is scanned, they end as one live item.
TEST_F(LibraryScannerTest, LiveHalvesFromSeparateScansArePaired) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    bool restart;                    // the second scan runs on a newly opened library
    bool partial;                    // the second scan reads only the folder (a watcher's scan)
    std::optional<QString> videoId;  // the video's content id (the still's is "L")
    bool live;
  };
  const Case cases[] = {
      {"still then video", "IMG_1.HEIC", "IMG_1.mov", false, true, "L", true},
      {"video then still", "IMG_1.mov", "IMG_1.HEIC", false, true, "L", true},
      {"still, restart, video", "IMG_1.HEIC", "IMG_1.mov", true, false, std::nullopt, true},
      {"video, restart, still", "IMG_1.mov", "IMG_1.HEIC", true, false, "L", true},
      {"video of another photo", "IMG_1.HEIC", "IMG_1.mov", false, true, "other", false},
      {"still of another video", "IMG_1.mov", "IMG_1.HEIC", false, false, "other", false},
  };
  probe.byName["IMG_1.HEIC"] = still("L");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(tree.root()).removeRecursively();
    await(db.run([](Session& s) { s.execute("DELETE FROM library_item_model"); }));
    current = &db;
    std::optional<LibraryIndexDatabase> reopened;
    probe.byName["IMG_1.mov"] = clip(2500, c.videoId);

    image(QStringLiteral("d/") + c.first);
    image("d/other.jpg");
    scan();
    const QString firstId = rows().value(QStringLiteral("d/") + c.first).id;
    if (c.restart) {
      reopened.emplace();
      current = &*reopened;
    }
    image(QStringLiteral("d/") + c.second);
    const ScanResult r = c.partial ? scan(QStringList{"d"}) : scan();

    const auto stored = rows();
    if (!c.live) {
      EXPECT_EQ(stored.size(), 3);
      EXPECT_EQ(stored.value("d/IMG_1.HEIC").kind, "image");
      EXPECT_EQ(stored.value("d/IMG_1.mov").kind, "video");
      continue;
    }
    EXPECT_TRUE(r.hasChanges());
    EXPECT_EQ(stored.size(), 2);  // the video has no row of its own
    const LibraryItemRow live = stored.value("d/IMG_1.HEIC");
    EXPECT_EQ(live.kind, "live");
    EXPECT_EQ(live.pairRelPath, "d/IMG_1.mov");
    EXPECT_EQ(live.width, 4032);  // the still's own probe
    // The item the user already had keeps its id.
    EXPECT_EQ(live.id, firstId);
    if (QString(c.first).endsWith(".mov")) {
      EXPECT_EQ(r.changedIds, QStringList{firstId});
    }

    // Nothing more to do once paired.
    probe.calls.clear();
    EXPECT_FALSE(scan().hasChanges());
    EXPECT_TRUE(probe.calls.empty());
  }
}

// A live photo moved to another folder keeps its pair (the still's row follows the still and
// its pair the video that moved with it).
TEST_F(LibraryScannerTest, MovedLivePhotoKeepsItsPair) {
  image("a/IMG_2.heic");
  image("a/IMG_2.mov");
  probe.byName["IMG_2.mov"] = clip(2500);
  scan();
  const LibraryItemRow before = rows().value("a/IMG_2.heic");
  ASSERT_EQ(before.kind, "live");
  ASSERT_TRUE(QDir().rename(tree.abs("a"), tree.abs("b")));

  const ScanResult r = scan();

  EXPECT_EQ(r.moved, 1);
  EXPECT_EQ(r.added, 0);
  const auto stored = rows();
  EXPECT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.value("b/IMG_2.heic").id, before.id);
  EXPECT_EQ(stored.value("b/IMG_2.heic").kind, "live");
  EXPECT_EQ(stored.value("b/IMG_2.heic").pairRelPath, "b/IMG_2.mov");
}

}  // namespace
