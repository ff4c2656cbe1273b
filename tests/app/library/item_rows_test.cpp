/*
 * Checks buildItemCompanion, which turns a walked file and its optional probe into the column
 * values of an index row. The first tests read the companion directly; the last one writes it to a
 * database as an insert and then as an update, and reads the row back through the DAO. What
 * matters throughout is whether a column is present: a present one is written, even when it holds
 * null, and an absent one keeps what the row has.
 */
#include "app/library/item_rows.h"
#include "app/database/library_index_dao.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::library;
using vellora::database::LibraryIndexDao;
using vellora::database::LibraryIndexDatabase;
using vellora::database::Session;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

// Lies apart from kFileTime and from the probe's capture time, so a value put in the wrong time
// column fails the comparison.
const QDateTime kFirstSeen(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
const QDateTime kFileTime = QDateTime::fromSecsSinceEpoch(1'690'000'000, Qt::UTC);

TEST(ItemRows, AProbedStill) {
  MediaProbe probe;
  probe.takenAt = QDateTime(QDate(2023, 7, 14), QTime(16, 22, 5), Qt::UTC);
  probe.tzOffsetMin = 120;
  probe.width = 4032;
  probe.height = 3024;
  probe.orientation = 6;
  // The file is given as relative path, size and modification time in seconds; 1'690'000'000 is
  // the same moment as kFileTime.
  const auto c = buildItemCompanion("f:1", {"trip/IMG_1.JPG", 2048, 1'690'000'000}, probe, "root",
                                    {.firstSeenAt = kFirstSeen});
  EXPECT_EQ(c.id.value(), "f:1");
  EXPECT_EQ(c.folderId.value(), "root");
  EXPECT_EQ(c.relPath.value(), "trip/IMG_1.JPG");
  EXPECT_EQ(c.size.value(), 2048);
  EXPECT_EQ(c.modifiedAt.value(), kFileTime);
  EXPECT_EQ(c.takenAt.value(), *probe.takenAt);
  EXPECT_EQ(c.tzOffsetMin.value(), 120);
  EXPECT_EQ(c.width.value(), 4032);
  EXPECT_EQ(c.orientation.value(), 6);
  EXPECT_EQ(c.durationMs.value(), std::nullopt);
  // Found from the extension whatever its case: the file here ends in ".JPG".
  EXPECT_EQ(c.mime.value(), "image/jpeg");
  EXPECT_EQ(c.kind.value(), "image");
  // Checked apart from the value, since a null that is present clears the column, while an absent
  // one would leave an old pair in place on a rewrite.
  EXPECT_TRUE(c.pairRelPath.present());
  EXPECT_EQ(c.pairRelPath.value(), std::nullopt);
  EXPECT_EQ(c.probeState.value(), "done");
  EXPECT_EQ(c.thumbState.value(), "none");
  EXPECT_TRUE(c.missingSince.present());
  EXPECT_EQ(c.missingSince.value(), std::nullopt);
  EXPECT_EQ(c.firstSeenAt.value(), kFirstSeen);
  EXPECT_FALSE(c.rowid.present());
}

TEST(ItemRows, KindsProbeStatesAndTimes) {
  struct Case {
    const char* what;
    const char* relPath;
    std::optional<MediaProbe> probe;
    std::optional<QString> pair;
    const char* kind;
    const char* probeState;
  };
  MediaProbe offsetOnly;
  offsetOnly.tzOffsetMin = 60;  // no capture time: the offset is not kept either
  // A pair decides the kind before the extension does: "c.mov" is "live" even though it is its own
  // pair, while "b.MOV" without one is "video". An empty probe still counts as "done"; only having
  // no probe at all is "failed".
  const Case cases[] = {
      {"no probe", "a.jpg", std::nullopt, std::nullopt, "image", "failed"},
      {"a video", "b.MOV", MediaProbe{}, std::nullopt, "video", "done"},
      {"a paired video is live", "c.mov", MediaProbe{}, QStringLiteral("c.mov"), "live", "done"},
      {"a paired still is live", "c.heic", offsetOnly, QStringLiteral("c.mov"), "live", "done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto row = buildItemCompanion("f:1", {c.relPath, 1, 1'690'000'000}, c.probe, "r",
                                        {.pairRelPath = c.pair, .firstSeenAt = kFirstSeen});
    EXPECT_EQ(row.kind.value(), QString::fromLatin1(c.kind));
    EXPECT_EQ(row.probeState.value(), QString::fromLatin1(c.probeState));
    // None of these probes has a capture time, so the file's modification time stands in for it.
    EXPECT_EQ(row.takenAt.value(), kFileTime);
    EXPECT_EQ(row.tzOffsetMin.value(), std::nullopt);
    EXPECT_EQ(row.pairRelPath.value(), c.pair);
  }
}

TEST(ItemRows, ARewriteKeepsTheFirstSeenTimeAndClearsTheRest) {
  TempDataHome home;
  LibraryIndexDatabase db;
  const WalkedFile file{"a/b.jpg", 10, 1'690'000'000};
  auto first = buildItemCompanion("f:1", file, std::nullopt, "r", {.firstSeenAt = kFirstSeen});
  await(db.run([first](Session& s) { s.insert(first); }));
  // Sets two columns by hand to values the builder did not write, so that the checks at the end
  // can tell whether the rewrite clears them.
  await(db.run([](Session& s) {
    s.execute("UPDATE library_item_model SET missing_since = 5, thumb_state = 'ready'");
  }));

  MediaProbe probe;
  probe.width = 640;
  // With keepFirstSeen the invalid QDateTime is not used: the column is left out, and the update
  // cannot touch the stored time.
  auto rewrite = buildItemCompanion("f:1", {"a/b.jpg", 20, 1'690'000'100}, probe, "r",
                                    {.keepFirstSeen = true, .firstSeenAt = QDateTime()});
  EXPECT_FALSE(rewrite.firstSeenAt.present());
  await(db.run([rewrite](Session& s) { s.update(rewrite, "id = ?", {QStringLiteral("f:1")}); }));

  LibraryIndexDao dao(db);
  const auto row = await(dao.queryLibraryItemById("f:1"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->size, 20);
  EXPECT_EQ(row->width, 640);
  EXPECT_EQ(row->probeState, "done");
  EXPECT_EQ(row->thumbState, "none");
  EXPECT_EQ(row->missingSince, std::nullopt);
  EXPECT_EQ(row->firstSeenAt, kFirstSeen);
  // Follows the new file time, 100 seconds after the first, because this probe gives a width but
  // no capture time.
  EXPECT_EQ(row->takenAt, QDateTime::fromSecsSinceEpoch(1'690'000'100));
}

}  // namespace
