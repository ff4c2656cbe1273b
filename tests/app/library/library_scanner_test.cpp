/*
 * Runs scans over a temporary folder tree and checks what they leave in the database. A test
 * writes files, sets the probe's answers in `probe.byName`, calls `scan()` and compares the
 * returned counts with `rows()`. Tests that look at a later change scan once first, to have stored
 * rows to compare with. The fixture's probe and change counters keep adding up across scans, so a
 * test resets them before a scan whose own calls it counts.
 */
#include "tests/app/library/scanner_fixture.h"

#include "app/core/log.h"

#include <QDir>

using namespace vellora::library;
using vellora::database::testing::StatementLog;

namespace {

using namespace vellora::library::testing;

// A still and a video pair when the video lasts more than 0 and at most 5000 ms and their content
// ids do not conflict. A still without an id still pairs, while ids "X" and "Y" do not.
TEST_F(LibraryScannerTest, FirstScanSortsFilesIntoKindsAndPairsLivePhotosByTheDurationRule) {
  image("a.jpg");
  image("clips/b.mp4");
  probe.byName["b.mp4"] = clip(60'000);
  struct Case {
    const char* folder;
    qint64 videoMs;
    std::optional<QString> stillId, videoId;
    bool live;
  } cases[] = {
      {"same-id", 3000, "X", "X", true},   {"no-still-id", 3000, std::nullopt, "X", true},
      {"edge", 5000, "X", "X", true},      {"too-long", 5001, "X", "X", false},
      {"other-id", 3000, "X", "Y", false}, {"no-duration", 0, "X", "X", false},
  };
  // Stills upper-case, videos lower-case: keys compare lower-cased.
  const auto stillOf = [](const QString& dir) { return dir + "/" + dir.toUpper() + ".HEIC"; };
  // The folder "edge" gives edge/EDGE.HEIC and edge/edge.mov, so a pair forms only if letter case
  // is ignored.
  const auto videoOf = [](const QString& dir) { return dir + "/" + dir + ".mov"; };
  for (const Case& c : cases) {
    const QString dir = c.folder;
    image(stillOf(dir));
    image(videoOf(dir));
    // Answers are looked up by bare file name, so each case names its files after its folder to
    // keep the keys apart.
    probe.byName[dir.toUpper() + ".HEIC"] = still(c.stillId);
    // A length of 0 means an answer with no duration at all, which `still()` gives even for a .mov
    // file.
    probe.byName[dir + ".mov"] = c.videoMs > 0 ? clip(c.videoMs, c.videoId) : still(c.videoId);
  }

  const ScanResult r = scan();

  EXPECT_TRUE(r.completed);
  EXPECT_TRUE(r.full);
  // Two loose files plus two for each of the six cases: 2 + 12 = 14.
  EXPECT_EQ(r.seen, 14);
  EXPECT_EQ(filesFound, 14);
  EXPECT_EQ(r.probed, 14);
  const auto stored = rows();
  // Fewer rows than files: three live pairs take one row each and three unpaired couples two, so 2
  // + 3 + 6 = 11.
  EXPECT_EQ(r.added, stored.size());
  EXPECT_EQ(stored.value("a.jpg").kind, "image");
  EXPECT_EQ(stored.value("clips/b.mp4").kind, "video");
  EXPECT_EQ(stored.value("clips/b.mp4").durationMs, 60'000);
  for (const Case& c : cases) {
    const QString dir = c.folder;
    const LibraryItemRow stillRow = stored.value(stillOf(dir));
    SCOPED_TRACE(c.folder);
    if (c.live) {
      EXPECT_EQ(stillRow.kind, "live");
      EXPECT_EQ(stillRow.pairRelPath, videoOf(dir));
      EXPECT_FALSE(stored.contains(videoOf(dir)));
    } else {
      EXPECT_EQ(stillRow.kind, "image");
      EXPECT_EQ(stillRow.pairRelPath, std::nullopt);
      EXPECT_EQ(stored.value(videoOf(dir)).kind, "video");
    }
  }
  for (const LibraryItemRow& row : stored) {
    // The prefix "f:" and 32 more characters make 34.
    EXPECT_TRUE(row.id.startsWith("f:") && row.id.size() == 34) << row.id.toStdString();
    EXPECT_EQ(row.folderId, kRoot);
    EXPECT_EQ(row.firstSeenAt, clock.now());
  }

  // Nothing changed on disk: nothing probed, nothing written but the empty first step.
  probe.calls.clear();
  onChangedCalls = 0;
  const ScanResult again = scan();
  EXPECT_TRUE(again.completed);
  EXPECT_FALSE(again.hasChanges());
  EXPECT_EQ(again.seen, 14);
  EXPECT_TRUE(probe.calls.empty());
  EXPECT_EQ(onChangedCalls, 0);
  EXPECT_EQ(rows(), stored);
}

// one.jpg has a modification second of its own, so its row can follow it to a new folder and name.
// The twins share size, second and extension and change both folder and name, which leaves nothing
// to match them by.
TEST_F(LibraryScannerTest, MovedFileKeepsItsRowButTwinsDoNot) {
  image("a/one.jpg", 1'600'000'001);
  image("a/twin1.jpg", 1'600'000'002);
  tree.write("a/twin2.jpg", jpegBytes(), 1'600'000'002);
  scan();
  const auto before = rows();

  tree.mkdir("b");
  ASSERT_TRUE(QFile::rename(tree.abs("a/one.jpg"), tree.abs("b/renamed.JPG")));
  tree.mkdir("c");
  QFile::rename(tree.abs("a/twin1.jpg"), tree.abs("c/t1.jpg"));
  QFile::rename(tree.abs("a/twin2.jpg"), tree.abs("c/t2.jpg"));
  probe.calls.clear();

  const ScanResult r = scan();

  EXPECT_EQ(r.moved, 1);
  EXPECT_EQ(r.missing, 2);  // the twins cannot be told apart
  EXPECT_EQ(r.added, 2);
  const auto after = rows();
  EXPECT_EQ(after.value("b/renamed.JPG").id, before.value("a/one.jpg").id);
  EXPECT_EQ(after.value("b/renamed.JPG").missingSince, std::nullopt);
  // The old row stays, marked missing; the file at the new place gets a row of its own.
  EXPECT_TRUE(after.value("a/twin1.jpg").missingSince.has_value());
  EXPECT_EQ(probe.calls.size(), 1u);
  EXPECT_EQ(probe.calls[0].size(), 2);  // only the twins' new places
}

TEST_F(LibraryScannerTest, TouchedFileIsRewrittenUnderItsIdAndFirstSeenTime) {
  image("a.jpg");
  scan();
  const LibraryItemRow before = rows().value("a.jpg");
  // Set by hand so that the reset to "none" after the rewrite can be seen.
  await(
      db.run([](Session& s) { s.execute("UPDATE library_item_model SET thumb_state = 'ready'"); }));
  // The bytes stay the same; a new modification time alone is enough for the file to be probed
  // again.
  tree.setMtime("a.jpg", 1'650'000'000);
  probe.byName["a.jpg"] = still("Z");
  probe.calls.clear();

  const ScanResult r = scan();

  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.changedIds, QStringList{before.id});
  EXPECT_EQ(r.probed, 1);
  const LibraryItemRow after = rows().value("a.jpg");
  EXPECT_EQ(after.id, before.id);
  EXPECT_EQ(after.firstSeenAt, before.firstSeenAt);
  EXPECT_EQ(after.modifiedAt, QDateTime::fromSecsSinceEpoch(1'650'000'000));
  EXPECT_EQ(after.width, 4032);
  EXPECT_EQ(after.thumbState, "none");
}

TEST_F(LibraryScannerTest, DeletedFileIsMissingThenDepartsOnlyOnAWholeScan) {
  image("d/a.jpg");
  image("d/keep.jpg");
  image("d/b.heic");
  scan();
  const auto stored = rows();
  QFile::remove(tree.abs("d/a.jpg"));
  QFile::remove(tree.abs("d/b.heic"));
  // This placeholder stands for d/b.heic. The row still counts as missing, but it must not depart
  // as d/a.jpg does.
  tree.write("d/.b.heic.icloud", "placeholder");

  const ScanResult first = scan();
  EXPECT_EQ(first.missing, 2);
  EXPECT_TRUE(first.departedIds.isEmpty());
  const QDateTime mark = rows().value("d/a.jpg").missingSince.value();

  // A scan of one folder neither marks the row again nor lets it depart, even though the file is
  // still gone.
  const ScanResult partial = scan(QStringList{"d"});
  EXPECT_FALSE(partial.full);
  EXPECT_EQ(partial.missing, 0);
  EXPECT_TRUE(partial.departedIds.isEmpty());
  EXPECT_EQ(rows().value("d/a.jpg").missingSince, mark);  // the first mark stays

  // The row was already missing when this whole scan began, so now it departs and is deleted.
  const ScanResult whole = scan();
  EXPECT_EQ(whole.departedIds, QStringList{stored.value("d/a.jpg").id});
  EXPECT_EQ(whole.departedListedIds, QStringList{stored.value("d/a.jpg").id});
  EXPECT_FALSE(rows().contains("d/a.jpg"));
  // Still in the cloud drive: stays missing.
  EXPECT_TRUE(rows().value("d/b.heic").missingSince.has_value());

  // Back again, unchanged.
  QFile::remove(tree.abs("d/.b.heic.icloud"));
  image("d/b.heic");
  const ScanResult back = scan();
  EXPECT_EQ(back.returned, 1);
  EXPECT_EQ(rows().value("d/b.heic").missingSince, std::nullopt);
  EXPECT_EQ(rows().value("d/b.heic").id, stored.value("d/b.heic").id);
}

// While paired, the video has no row of its own, so its loss shows as a change to the still's row,
// though the still itself was not touched.
TEST_F(LibraryScannerTest, LivePhotoWhoseVideoIsGoneBecomesAnImage) {
  image("IMG_7.heic");
  image("IMG_7.mov");
  probe.byName["IMG_7.mov"] = clip(2500);
  scan();
  ASSERT_EQ(rows().value("IMG_7.heic").kind, "live");
  QFile::remove(tree.abs("IMG_7.mov"));

  const ScanResult r = scan();

  EXPECT_EQ(r.changed, 1);
  const LibraryItemRow row = rows().value("IMG_7.heic");
  EXPECT_EQ(row.kind, "image");
  EXPECT_EQ(row.pairRelPath, std::nullopt);
}

TEST_F(LibraryScannerTest, UnreadableFolderOrFileLeavesItsRowsUntouched) {
  image("locked/a.jpg");
  image("nosearch/b.jpg");
  image("open/c.jpg");
  scan();
  const auto before = rows();
  tree.chmod("locked", 0000);
  tree.chmod("nosearch", 0444);  // names listed, status unreadable
  // The walk runs here, on this thread, without root's power over file modes.
  walk = [](QString rootPath, std::optional<QStringList> subpaths) -> QCoro::Task<WalkResult> {
    // Must live until `walkRoot` has returned, since root could read both folders despite their
    // modes.
    WithoutFileOverride plainUser;
    co_return walkRoot(rootPath, subpaths);
  };

  const ScanResult r = scan();

  EXPECT_TRUE(r.completed);
  // A whole-root scan that could not read everything is not full, and files it could not see must
  // not be marked missing.
  EXPECT_FALSE(r.full);
  EXPECT_EQ(r.missing, 0);
  EXPECT_FALSE(r.hasChanges());
  EXPECT_EQ(rows(), before);
}

TEST_F(LibraryScannerTest, EmptyRootWithRowsIsLeftAloneWhileGuarded) {
  image("a.jpg");
  image("b.mp4");
  scan();
  const auto before = rows();
  QFile::remove(tree.abs("a.jpg"));
  QFile::remove(tree.abs("b.mp4"));
  onChangedCalls = 0;

  // With the guard on, an empty root that has stored rows ends the scan before anything is
  // written. The same tree scanned without the guard marks both rows missing.
  EXPECT_EQ(scan(std::nullopt, true), ScanResult::notCompleted());
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(onChangedCalls, 0);

  const ScanResult unguarded = scan(std::nullopt, false);
  EXPECT_TRUE(unguarded.completed);
  EXPECT_EQ(unguarded.missing, 2);
}

// A root that does not exist says nothing about its files, so the scan does not complete and no
// row is marked.
TEST_F(LibraryScannerTest, MissingRootWritesNothing) {
  image("a.jpg");
  scan();
  const auto before = rows();
  QDir(tree.root()).removeRecursively();
  EXPECT_EQ(scan(), ScanResult::notCompleted());
  EXPECT_EQ(rows(), before);
}

TEST_F(LibraryScannerTest, NewFilesAreProbedAndWrittenInBatchesOf500) {
  for (int i = 0; i < 1200; ++i) {
    tree.write(QStringLiteral("many/%1.png").arg(i, 4, 10, QChar('0')), "x", 1'600'000'000 + i);
  }
  StatementLog log;
  // Set just before the scan, so the log holds the scan's own statements.
  await(db.setTraceHook(log.hook()));

  const ScanResult r = scan();

  EXPECT_EQ(r.added, 1200);
  ASSERT_EQ(probe.calls.size(), 3u);
  EXPECT_EQ(probe.calls[0].size(), 500);
  EXPECT_EQ(probe.calls[1].size(), 500);
  EXPECT_EQ(probe.calls[2].size(), 200);
  const QStringList statements = log.take();
  const auto begins = std::count_if(statements.begin(), statements.end(),
                                    [](const QString& s) { return s.startsWith("BEGIN"); });
  EXPECT_EQ(begins, 4);  // the (empty) first step, then one per batch
  // The first transaction changes no rows and so is not announced: four transactions, three calls.
  EXPECT_EQ(onChangedCalls, 3);
}

TEST_F(LibraryScannerTest, FailedProbeBatchStillWritesRowsAsNotProbed) {
  image("a.jpg", 1'600'000'000);
  image("b.jpg");
  QStringList lines;
  // The sink refers to the local `lines`, so the previous one is put back before the test can end.
  auto previous = vellora::core::setLogSink([&](const QString& line) { lines << line; });
  probe.fail = true;
  const ScanResult r = scan();
  vellora::core::setLogSink(previous);

  EXPECT_EQ(r.added, 2);
  const LibraryItemRow row = rows().value("a.jpg");
  EXPECT_EQ(row.probeState, "failed");
  // Without a probe answer, the time taken falls back to the file's modification time.
  EXPECT_EQ(row.takenAt, QDateTime::fromSecsSinceEpoch(1'600'000'000));
  // One line for the whole batch of two files, not one per file.
  EXPECT_EQ(lines, QStringList{"biblioteca: falha na sondagem de um lote: runtime_error"});

  probe.fail = false;
  // Here the probe does not throw but answers for too few files; a file left without an answer is
  // stored as failed too.
  probe.shortAnswer = true;
  image("c.jpg");
  scan();
  EXPECT_EQ(rows().value("c.jpg").probeState, "failed");
}

}  // namespace
