// Hidden marks on one computer without a server: the hidden table's writes, the cloud-trash
// service's marks for cloud-only items, and both directions of the hidden-mark sync over a
// real catalog file (entries stay pending in the uploader).

#include "tests/app/backup/presence/presence_rig.h"

#include "app/backup/catalog/cloud_trash_service.h"
#include "tests/app/library/log_capture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vellora::testing {
namespace {

using database::CatalogEntry;
using database::CatalogOp;

// Each test works on one PresenceDevice over a catalog file in a temporary folder, without
// flushing the uploader. Marks from another computer come in through fromElsewhere(); marks made
// here are read back with pendingHidden(). Between them stand the hidden table
// (device.store.hidden) and the sync (device.hidden), which applies cloud marks to item keys and
// turns changes of the hidden key set into catalog entries. Fingerprints link item keys to content
// ids, so one mark can cover several copies. A test has to bind the device before marks can become
// entries.
const QString kAccount = QStringLiteral("acct-1");

class HiddenMarksTest : public ::testing::Test {
 protected:
  // An entry of another computer, applied as if its batch had been read back.
  void fromElsewhere(std::vector<CatalogEntry> entries) {
    // The counter goes up before use, so no two batches of one test share an id.
    await(device.uploader.applyOwnBatch(QStringLiteral("batch-%1").arg(++batches), entries));
  }
  // A put carries an empty JSON object and a del carries no data at all. A test that removes a
  // mark it placed earlier passes a greater stamp, such as "9999" over "0005", so that the removal
  // is the later change.
  static CatalogEntry hiddenMark(int content, bool present, const QString& stamp = "0005") {
    return {present ? CatalogOp::put : CatalogOp::del,
            "hidden",
            contentIdOfNumber(content),
            stamp,
            present ? std::optional<kit::JsonObject>(kit::JsonObject{}) : std::nullopt,
            {},
            {}};
  }
  // "put <content>" / "del <content>" of the pending hidden entries.
  QStringList pendingHidden() {
    QStringList lines;
    for (const CatalogEntry& entry : device.uploader.state().pendingChanges) {
      // The checks run for every pending entry, so a test that lists the marks also fails on an
      // entry of another kind or on a put with a payload.
      EXPECT_EQ(entry.entity, "hidden");
      if (entry.op == CatalogOp::put) {
        EXPECT_TRUE(entry.data && entry.data->isEmpty());
      }
      // Only the last character of the content id is printed, so the tests keep to one-digit
      // content numbers.
      lines << (entry.op == CatalogOp::put ? "put " : "del ") + entry.key.right(1);
    }
    return lines;
  }

  QTemporaryDir folder;
  core::ManualClock wall{QDateTime::currentDateTimeUtc()};
  kit::ManualTimerScheduler timers{wall};
  cloud::SyncHttpClient http{QStringLiteral("https://127.0.0.1:9")};
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers{counter};
  // Declared after the folder, clock, timers and clients it is built from: members are built in
  // this order and destroyed in reverse, so the device goes before what it refers to.
  PresenceDevice device{folder.path(), http, transfers, timers, wall, QString(32, u'a')};
  int batches = 0;
};

// The returned number counts keys whose state changed, not keys passed in.
TEST_F(HiddenMarksTest, SetHiddenTouchesOnlyKeysWhoseStateDiffers) {
  database::HiddenRepository& hidden = device.store.hidden;
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  EXPECT_EQ(await(hidden.setHidden({}, true, at)), 0);
  // f:1 is named twice but counts once, giving 2. In the next call it is hidden already, so only
  // f:3 counts.
  EXPECT_EQ(await(hidden.setHidden({"f:1", "f:1", "f:2"}, true, at)), 2);
  EXPECT_EQ(await(hidden.setHidden({"f:1", "f:3"}, true, at.addSecs(5))), 1);
  EXPECT_EQ(device.hiddenKeys(), (QSet<QString>{"f:1", "f:2", "f:3"}));
  database::testing::RawSqlite raw(folder.path() + "/vellora.sqlite");
  EXPECT_EQ(raw.one("SELECT COUNT(*) FROM hidden_model WHERE created_at = "
                    "(SELECT created_at FROM hidden_model WHERE media_id = 'f:1')"),
            "2");  // f:1 kept its first time
  // f:9 was never hidden, so showing it changes nothing and only f:1 is counted.
  EXPECT_EQ(await(hidden.setHidden({"f:1", "f:9"}, false, at)), 1);
  EXPECT_EQ(device.hiddenKeys(), (QSet<QString>{"f:2", "f:3"}));

  // More keys than one statement names, both ways.
  QStringList many;
  for (int i = 0; i < 1'200; ++i) many << itemKeyOf(i);
  EXPECT_EQ(await(hidden.setHidden(many, true, at)), 1'200);
  EXPECT_EQ(await(hidden.setHidden(many, false, at)), 1'200);
  // The bulk removal leaves the two earlier keys alone, so each statement must stay limited to the
  // keys it was given.
  EXPECT_EQ(device.hiddenKeys(), (QSet<QString>{"f:2", "f:3"}));
}

TEST_F(HiddenMarksTest, CloudOnlyItemsGetAMarkOnlyWhereItDiffers) {
  backup::CloudTrashService trash(device.uploader, device.api, wall);
  EXPECT_EQ(await(trash.setHiddenMarks({contentIdOfNumber(1)}, true)), 0);  // unbound
  device.bind(kAccount);
  // The catalog now has a live mark for content 1 and a removed one for content 3; content 2 has
  // none.
  fromElsewhere({hiddenMark(1, true), hiddenMark(3, false)});
  EXPECT_EQ(await(trash.setHiddenMarks(
                {contentIdOfNumber(1), contentIdOfNumber(2), contentIdOfNumber(2)}, true)),
            1);
  // Content 1 is marked already and content 2 is named twice, so a single entry results.
  EXPECT_EQ(pendingHidden(), QStringList{"put 2"});
  EXPECT_EQ(await(trash.setHiddenMarks(
                {contentIdOfNumber(1), contentIdOfNumber(2), contentIdOfNumber(3)}, false)),
            2);
  // The pending put for 2 already counts as its state, so showing it adds a del after the put
  // rather than taking the put out. Content 3 is unmarked and gets nothing.
  EXPECT_EQ(pendingHidden(), (QStringList{"put 2", "del 1", "del 2"}));
  EXPECT_FALSE(device.uploader.snapshot().liveKeysOf("hidden").contains(contentIdOfNumber(2)));
}

TEST_F(HiddenMarksTest, CloudMarksHideEveryCopyAndShowTombstonedOnesWithoutSendingAnything) {
  device.fingerprint("f:1", contentIdOfNumber(7));
  device.fingerprint("f:2", contentIdOfNumber(7));  // a second copy of the same photo
  device.fingerprint("f:3", contentIdOfNumber(8));
  device.fingerprint("f:4", contentIdOfNumber(9));
  // Hidden before binding, so f:3 is a local hide that the removed mark for content 8 must undo.
  await(device.store.hidden.setHidden({"f:3"}, true, wall.now()));
  device.bind(kAccount);
  device.listen();
  ASSERT_TRUE(spinUntil([&] { return device.hidden.lastHiddenKeys().contains("f:3"); }));

  // The mark for 7 hides both f:1 and f:2, and the removed mark for 8 shows f:3. f:4 has content
  // 9, which no entry names, and stays visible.
  fromElsewhere({hiddenMark(7, true), hiddenMark(8, false)});
  ASSERT_TRUE(spinUntil([&] { return device.hiddenKeys() == QSet<QString>{"f:1", "f:2"}; }));
  ASSERT_TRUE(spinUntil([&] { return device.hidden.lastHiddenKeys().size() == 2; }));
  // An entry that should not appear can't be waited for, so the event loop runs a little longer to
  // let a wrong echo show up before the checks.
  spin(50);
  EXPECT_FALSE(device.hidden.applyingHidden());
  EXPECT_EQ(device.hidden.lastHiddenKeys(), (QSet<QString>{"f:1", "f:2"}));
  EXPECT_TRUE(device.uploader.state().pendingChanges.empty());
}

TEST_F(HiddenMarksTest, ASnapshotArrivingDuringAnApplyIsAppliedAfterIt) {
  device.bind(kAccount);
  device.fingerprint("f:1", contentIdOfNumber(1));
  device.fingerprint("f:2", contentIdOfNumber(2));
  fromElsewhere({hiddenMark(1, true)});
  // Taken before the second mark arrives, so it knows only content 1.
  const backup::CatalogSnapshot first = device.uploader.snapshot();
  fromElsewhere({hiddenMark(2, true, "0006")});
  // A QCoro task starts running when called, so this apply is under way when the next line hands
  // over the newer snapshot. If that one were dropped, f:2 would stay visible. Both tasks are
  // awaited before the check because either may finish the work.
  auto running = device.hidden.applyCloudHiddenMarks(first);
  await(device.hidden.applyCloudHiddenMarks(device.uploader.snapshot()));
  await(std::move(running));
  EXPECT_EQ(device.hiddenKeys(), (QSet<QString>{"f:1", "f:2"}));
}

TEST_F(HiddenMarksTest, AFailedWriteResetsTheFlagAndTheNextSnapshotApplies) {
  device.bind(kAccount);
  device.fingerprint("f:1", contentIdOfNumber(1));
  fromElsewhere({hiddenMark(1, true)});
  database::testing::RawSqlite raw(folder.path() + "/vellora.sqlite");
  // The trigger makes every insert into the hidden table fail, so the apply breaks in its database
  // write.
  raw.exec(
      "CREATE TRIGGER refuse_hidden BEFORE INSERT ON hidden_model "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_ANY_THROW(await(device.hidden.applyCloudHiddenMarks(device.uploader.snapshot())));
  EXPECT_FALSE(device.hidden.applyingHidden());
  raw.exec("DROP TRIGGER refuse_hidden");
  // The catalog has not changed since the failure, so the failed attempt must not be remembered as
  // done, or f:1 would never be hidden.
  await(device.hidden.applyCloudHiddenMarks(device.uploader.snapshot()));
  EXPECT_EQ(device.hiddenKeys(), QSet<QString>{"f:1"});
  EXPECT_EQ(device.hidden.lastHiddenKeys(), QSet<QString>{"f:1"});
}

// onHiddenKeysChanged() gets the full set of hidden keys each time and works out the difference
// from the set before. Keys that left the set count as shown.
TEST_F(HiddenMarksTest, LocalChangesBecomeEntriesOnlyWhereTheMarkDiffers) {
  device.bind(kAccount);
  device.fingerprint("f:1", contentIdOfNumber(1));
  device.fingerprint("f:2", contentIdOfNumber(1));
  device.fingerprint("f:3", contentIdOfNumber(3));
  fromElsewhere({hiddenMark(3, true)});

  // Two copies make one mark; an already marked item, a cloud key and an unhashed file
  // make none.
  await(
      device.hidden.onHiddenKeysChanged({"f:1", "f:2", "f:3", "c:" + contentIdOfNumber(4), "f:9"}));
  EXPECT_EQ(pendingHidden(), QStringList{"put 1"});
  // f:1 and f:2 leave the set together and share content 1, so one del is made. f:3 stays in the
  // set and gives nothing.
  await(device.hidden.onHiddenKeysChanged({"f:3"}));
  EXPECT_EQ(pendingHidden(), (QStringList{"put 1", "del 1"}));
  // Showing an item whose mark another computer removed already sends nothing.
  fromElsewhere({hiddenMark(3, false, "9999")});
  await(device.hidden.onHiddenKeysChanged({}));
  EXPECT_EQ(pendingHidden(), (QStringList{"put 1", "del 1"}));
  // One copy is enough to set the mark again after its del.
  await(device.hidden.onHiddenKeysChanged({"f:2"}));
  EXPECT_EQ(pendingHidden(), (QStringList{"put 1", "del 1", "put 1"}));
  const QStringList stamps = [&] {
    QStringList all;
    for (const CatalogEntry& entry : device.uploader.state().pendingChanges) all << entry.hlc;
    return all;
  }();
  QStringList sorted = stamps;
  sorted.sort();
  EXPECT_EQ(stamps, sorted);  // new stamps of the sync clock, in order
  // Sorted order alone would allow equal neighbours; with no duplicates either, the stamps rise
  // strictly.
  EXPECT_EQ(QSet<QString>(stamps.begin(), stamps.end()).size(), stamps.size());

  // Unbound: the keys are remembered, nothing is sent.
  device.hidden.unbind();
  await(device.hidden.onHiddenKeysChanged({"f:1", "f:2"}));
  EXPECT_EQ(device.hidden.lastHiddenKeys(), (QSet<QString>{"f:1", "f:2"}));
  EXPECT_EQ(device.uploader.state().pendingChanges.size(), 3u);
}

TEST_F(HiddenMarksTest, AnEntryTheUploaderCannotTakeIsLoggedAndSwallowed) {
  LogCapture log;
  device.bind(kAccount);
  device.fingerprint("f:1", contentIdOfNumber(1));
  // Only the uploader is unbound. The sync still counts itself bound, so it tries to add the entry
  // and meets the error.
  await(device.uploader.unbind());
  await(device.hidden.onHiddenKeysChanged({"f:1"}));
  EXPECT_EQ(log.lines, QStringList{"backup: a marca de oculto espera: CatalogNotBoundError"});
  // The key set is remembered although its mark was not taken.
  EXPECT_EQ(device.hidden.lastHiddenKeys(), QSet<QString>{"f:1"});
}

}  // namespace
}  // namespace vellora::testing
