// The cloud trash against the fake cloud: purges of 200 ids and restores of 500 per request on
// the uploader's chain, recorded in the catalog; and the window's actions around them, driven
// through the kit's dialogs and toasts in an English window.

#include "app/backup/catalog/cloud_trash_service.h"
#include "app/backup/queue/backup_queue.h"
#include "app/cloud/media/cloud_trash_actions.h"
#include "app/cloud/media/restore_to_cloud.h"
#include "app/l10n/number_format.h"
#include "tests/app/cloud/media/cloud_library_fixture.h"
#include "tests/app/cloud/media/window_driver.h"

#include <gtest/gtest.h>

namespace vellora::testing {
namespace {

using backup::PurgeSummary;

// Runs the cloud trash against a fake cloud at two levels: direct service calls, judged by the
// request log and the catalog snapshot, and the window's actions, judged by dialog lines and
// toasts. The server's contents and the catalog's records are seeded separately, so a test can let
// the two disagree. Tests that count requests clear the log after seeding, so the counts cover
// only the call under test. This counter stands in for the backup cycle and records how often one
// was asked for.
class CountingCycles final : public cloud::BackupCycleRequests {
 public:
  void runCycles() override { ++requests; }
  int requests = 0;
};

class CloudTrashTest : public CloudLibraryFixture {
 protected:
  void SetUp() override {
    CloudLibraryFixture::SetUp();
    // A fatal failure in the base setup only returns from that function, so without this check the
    // lines below would dereference an uploader that may not exist.
    if (HasFatalFailure()) return;
    trash.emplace(*uploader, *catalogApi, lib.clock);
    // Built in dependency order: the restore needs the trash service, and the actions need both.
    restoreToCloud.emplace(*trash, lib.catalog, lib.clock, cycles);
    trashActions.emplace(*trash, *restoreToCloud, window.toasts);
  }
  void TearDown() override {
    // Teardown runs opposite to setup, so no object outlives one it was built from; the base goes
    // last because the uploader is its own.
    window.toasts.clear();
    trashActions.reset();
    restoreToCloud.reset();
    trash.reset();
    CloudLibraryFixture::TearDown();
  }
  backup::CloudTrashService& service() { return *trash; }
  cloud::CloudTrashActions& actions() { return *trashActions; }

  static QString idOf(int n) { return contentIdOf(QByteArray::number(n)); }
  // The range is half open: idsOf(0, 450) gives 450 ids, for 0 up to 449.
  static QStringList idsOf(int from, int to) {
    QStringList ids;
    for (int n = from; n < to; ++n) ids << idOf(n);
    return ids;
  }
  // Fills only the catalog side, with records that carry a trash time; the server's copies come
  // from seedContents. The flush is awaited so the uploader's pending work is done before the test
  // goes on.
  void addTrashedRecords(const QStringList& ids, qint64 size = 10) {
    std::vector<std::pair<QString, database::CatalogMedia>> records;
    for (const QString& id : ids) records.push_back({id, photo("x.jpg", size, 1'700'000'000'000)});
    addRecords(records);
    await(uploader->flush());
  }
  static library::MediaEntry cloudEntry(const QString& id) {
    library::MediaEntry::Fields fields;
    fields.key = "c:" + id;
    fields.origin = library::MediaOrigin::cloud;
    fields.contentId = id;
    return library::MediaEntry(fields);
  }
  // The id must be in the catalog, since the iterator is dereferenced without comparing it to the
  // end.
  const database::CatalogMediaEntry& entryOf(const QString& id) {
    return *uploader->snapshot().media().constFind(id);
  }

  std::shared_ptr<const l10n::AppLocalizations> texts() const { return window.w.texts(); }
  QStringList toastLines() const { return window.toastLines(); }
  bool answering(QCoro::Task<bool> action, const QString& label, QStringList* lines = nullptr) {
    return window.answering(std::move(action), label, lines);
  }

  CountingCycles cycles;
  WindowDriver window{lib.timers};
  // These three are optionals because the uploader they depend on is ready only once the base
  // setup has run.
  std::optional<backup::CloudTrashService> trash;
  std::optional<cloud::RestoreToCloud> restoreToCloud;
  std::optional<cloud::CloudTrashActions> trashActions;
  const QString purgeRoute = "POST /v1/media/{app}/purge";
  const QString restoreRoute = "POST /v1/media/{app}/restore";
};

TEST_F(CloudTrashTest, PurgesGoInRequestsOf200AndTheirItemsLeaveTheCatalog) {
  const QStringList ids = idsOf(0, 450);
  seedContents(ids, 10, true);
  addTrashedRecords(ids.mid(0, 3));
  clearLog();

  // 455 ids go in, five of them repeats. Repeats are dropped before batching, so 450 ids make
  // requests of 200, 200 and 50, and 450 items of 10 bytes make 4500. Only three of the ids have
  // catalog records; the others are purged all the same.
  const auto summary = await(service().purge(ids + ids.mid(0, 5)));
  EXPECT_EQ(summary, (PurgeSummary{450, 4500}));
  EXPECT_EQ(idsPerRequest(purgeRoute), (QList<int>{200, 200, 50}));
  // A purged record stays in the snapshot, marked as deleted, and the trash listing has to leave
  // it out.
  for (const QString& id : ids.mid(0, 3)) EXPECT_TRUE(entryOf(id).deleted);
  EXPECT_TRUE(trashedCloudMedia(uploader->snapshot()).empty());
}

TEST_F(CloudTrashTest, AFailedRequestKeepsWhatTheOthersPurged) {
  const QStringList ids = idsOf(0, 450);
  seedContents(ids, 10, true);
  // With skip 2 the first two requests succeed and the third, with the last 50 ids, gets the 503.
  // That leaves 400 items and 4000 bytes to report.
  fault(purgeRoute, {{"status", 503}, {"message", "unavailable"}, {"skip", 2}});
  EXPECT_EQ(await(service().purge(ids)), (PurgeSummary{400, 4000}));
  EXPECT_EQ(logs.lines.filter("nuvem: a Lixeira não apagou de vez: ").size(), 1);

  // The first request failing leaves nothing to report.
  fault(purgeRoute, {{"status", 503}, {"message", "unavailable"}});
  // The remaining 50 ids fit in one request, so its failure means nothing was purged. That is
  // nullopt, distinct from the empty summary an unbound uploader gives.
  EXPECT_EQ(await(service().purge(ids.mid(400))), std::nullopt);
}

TEST_F(CloudTrashTest, ABudgetAnswerPausesTheUploader) {
  // One hour ahead of the real clock, in milliseconds, so the pause is still running when it is
  // checked.
  const qint64 resumeAt = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
  fault(purgeRoute, {{"status", 429},
                     {"message", "media_budget_exhausted"},
                     {"details", QJsonObject{{"resume_at", resumeAt}}}});
  EXPECT_EQ(await(service().purge({idOf(1)})), std::nullopt);
  ASSERT_TRUE(uploader->pausedUntil().has_value());
  // The uploader may wait longer than the server asked, but not less.
  EXPECT_GE(uploader->pausedUntil()->toMSecsSinceEpoch(), resumeAt);
}

TEST_F(CloudTrashTest, RestoresGoInRequestsOf500WithoutIdsTheCatalogDoesNotKnow) {
  const QStringList ids = idsOf(0, 1200);
  const QStringList known = ids.mid(0, 1100);
  addTrashedRecords(known);
  QStringList inTrash = known;
  // This id is trashed in the catalog but not on the server, so the two sides disagree about it.
  inTrash.removeAt(7);
  seedContents(inTrash, 10, true);
  clearLog();

  // Of 1200 ids, the 100 without a catalog record are dropped before sending, which leaves
  // requests of 500, 500 and 100. The server restores one fewer than the 1100 it is sent, hence
  // 1099.
  EXPECT_EQ(await(service().restore(ids)), 1099);
  EXPECT_EQ(idsPerRequest(restoreRoute), (QList<int>{500, 500, 100}));
  // The one the server found outside the trash is out of it here too.
  EXPECT_FALSE(entryOf(ids[7]).media->trashedAt.has_value());
  EXPECT_FALSE(entryOf(ids[8]).media->trashedBy.has_value());
  EXPECT_TRUE(trashedCloudMedia(uploader->snapshot()).empty());
}

TEST_F(CloudTrashTest, AnUnboundUploaderSendsNothing) {
  await(uploader->unbind());
  clearLog();
  // Being unbound is not a failed request: the purge answers with an empty summary instead of
  // nullopt.
  EXPECT_EQ(await(service().purge({idOf(1)})), PurgeSummary{});
  EXPECT_EQ(await(service().restore({idOf(1)})), 0);
  EXPECT_EQ(requestsOf(purgeRoute) + requestsOf(restoreRoute), 0);
}

TEST_F(CloudTrashTest, TheTrashListsLatestTrashedFirstThenLatestTaken) {
  auto trashed = [](qint64 trashedAt, qint64 takenAt) {
    database::CatalogMedia media = photo("x.jpg", 1, trashedAt);
    media.takenAt = takenAt;
    return media;
  };
  // The second record was trashed last, at 300, and leads. The third and first tie at 100, so the
  // later taken time, 9 over 5, decides. The fourth has no trash time and is not listed.
  addRecords({{idOf(1), trashed(100, 5)},
              {idOf(2), trashed(300, 5)},
              {idOf(3), trashed(100, 9)},
              {idOf(4), photo("live.jpg", 1)}});
  QStringList order;
  for (const auto& record : trashedCloudMedia(uploader->snapshot())) order << record.contentId;
  EXPECT_EQ(order, (QStringList{idOf(2), idOf(3), idOf(1)}));
}

TEST_F(CloudTrashTest, ThePurgeAsksWithCountAndSizeOfTrashedItemsAndPairs) {
  database::CatalogMedia withPair = photo("a.jpg", 1000, 1'700'000'000'000);
  withPair.pairSize = 500;
  addRecords({{idOf(1), withPair},
              {idOf(2), photo("b.jpg", 2000, 1'700'000'000'000)},
              {idOf(3), photo("live.jpg", 7000)}});
  seedContents({idOf(1), idOf(2)}, 10, true);
  const auto texts = this->texts();
  // The size is 1000 + 500 for the pair + 2000 = 3500; the 7000 of the live photo stays out.
  // Formatting it with the window's own context gives the same text as the dialog.
  const QString size = l10n::formatByteSizeAt(3500, window.context().data());

  QStringList lines;
  const bool purged =
      answering(actions().purge(window.context(),
                                {cloudEntry(idOf(1)), cloudEntry(idOf(2)), cloudEntry(idOf(3))}),
                texts->deleteForever(), &lines);
  EXPECT_EQ(lines, (QStringList{texts->deleteForeverTitle(), texts->cloudTrashPurgeMessage(3, size),
                                "[Cancel]", "[" + texts->deleteForever() + "]"}));
  EXPECT_TRUE(purged);
  // The toast reports what the server purged, the two seeded contents, not the number in the
  // question.
  EXPECT_EQ(toastLines(), QStringList{"success: " + texts->itemsLeftCloudToast(2)});

  // Emptying the whole trash has its own title and button; declining sends nothing.
  addRecords({{idOf(4), photo("c.jpg", 10, 1'700'000'000'000)}});
  clearLog();
  // The last argument of purge marks this as emptying the whole trash, which changes the title
  // even for a single entry.
  EXPECT_FALSE(
      answering(actions().purge(window.context(), {cloudEntry(idOf(4))}, true), "Cancel", &lines));
  EXPECT_EQ(lines.first(), texts->emptyTrashTitle());
  EXPECT_EQ(requestsOf(purgeRoute), 0);
}

TEST_F(CloudTrashTest, APurgeWhileUnboundShowsTheErrorToastWithoutARequest) {
  await(uploader->unbind());
  clearLog();
  const auto texts = this->texts();
  EXPECT_FALSE(
      answering(actions().purge(window.context(), {cloudEntry(idOf(1))}), texts->deleteForever()));
  // The service's empty summary must not reach the user as a success; the action turns it into an
  // error.
  EXPECT_EQ(toastLines(), QStringList{"error: " + texts->networkActionFailed()});
  EXPECT_EQ(requestsOf(purgeRoute), 0);
}

TEST_F(CloudTrashTest, RestoringShowsHowManyCameBack) {
  addTrashedRecords({idOf(1), idOf(2)});
  seedContents({idOf(1), idOf(2)}, 10, true);
  const auto texts = this->texts();
  // Restoring asks nothing, so the action is awaited directly, with no dialog to answer.
  EXPECT_TRUE(
      await(actions().restore(window.context(), {cloudEntry(idOf(1)), cloudEntry(idOf(2))})));
  EXPECT_EQ(toastLines(), QStringList{"success: " + texts->itemsBackOnTimelineToast(2)});
}

TEST_F(CloudTrashTest, RestoringOneItemTheCloudForgotQueuesItsFinishedRecordsAgain) {
  const QString id = idOf(9);
  // Every retry field gets a stale value, so the checks below can tell a reset field from one that
  // was never set.
  auto item = [&id](const QString& asset, backup::BackupItemState state) {
    backup::BackupQueueItem queued;
    queued.assetId = asset;
    queued.contentId = id;
    queued.state = state;
    queued.reason = "size";
    queued.attempts = 4;
    queued.nextTryAt = 123;
    queued.batchId = "b1";
    return queued;
  };
  // Same state as the first item but another content id, to show that only records of the restored
  // content are touched.
  backup::BackupQueueItem other = item("f:4", backup::BackupItemState::done);
  other.contentId = idOf(10);
  await(backup::updateQueueItems(
      lib.catalog,
      {item("f:1", backup::BackupItemState::done), item("f:2", backup::BackupItemState::failed),
       item("f:3", backup::BackupItemState::sending), other}));
  const auto texts = this->texts();

  // Neither the server nor the catalog was given this id, so success can only come from putting
  // its local queue records back to waiting.
  EXPECT_TRUE(await(actions().restoreOne(window.context(), id)));
  EXPECT_EQ(toastLines(), QStringList{"success: " + texts->keepInCloudAgainToast()});
  // Requeued items need a backup cycle to pick them up, and one request covers both of them.
  EXPECT_EQ(cycles.requests, 1);
  QMap<QString, backup::BackupQueueItem> byAsset;
  for (const auto& queued : await(backup::loadQueueItems(lib.catalog))) {
    byAsset.insert(queued.assetId, queued);
  }
  for (const QString& asset : {QStringLiteral("f:1"), QStringLiteral("f:2")}) {
    const backup::BackupQueueItem& queued = byAsset[asset];
    EXPECT_EQ(queued.state, backup::BackupItemState::waiting) << asset.toStdString();
    EXPECT_EQ(queued.reason, std::nullopt);
    EXPECT_EQ(queued.attempts, 0);
    EXPECT_EQ(queued.nextTryAt, std::nullopt);
    EXPECT_EQ(queued.batchId, std::nullopt);
    // Exact equality works because the update is stamped from the fixture's clock, not the
    // system's.
    EXPECT_EQ(queued.updatedAt, lib.clock.now().toMSecsSinceEpoch());
  }
  // An upload already under way keeps its state; only the done and failed records of this content
  // start over.
  EXPECT_EQ(byAsset["f:3"].state, backup::BackupItemState::sending);
  EXPECT_EQ(byAsset["f:4"].state, backup::BackupItemState::done);

  window.toasts.clear();
  // No queue record holds this id, so there is nothing to send again: the user gets an error and
  // the cycle count stays at 1.
  EXPECT_FALSE(await(actions().restoreOne(window.context(), idOf(11))));
  EXPECT_EQ(toastLines(), QStringList{"error: " + texts->keepInCloudAgainFailed()});
  EXPECT_EQ(cycles.requests, 1);
}

}  // namespace
}  // namespace vellora::testing
