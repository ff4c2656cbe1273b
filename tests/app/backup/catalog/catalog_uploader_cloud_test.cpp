// Two devices of one account on the fake cloud: entries applied locally, uploaded as change
// slices, read back by the other device's refresh; the flush's faults and timer.

#include "tests/app/backup/storage_cloud_fixture.h"

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/catalog_mirror.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/catalog/cloud_trash_service.h"
#include "app/backup/catalog/delta_file.h"
#include "app/backup/catalog/gzip_codec.h"
#include "app/kit/base/timer_scheduler.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/library/log_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>
#include <csignal>

#include <zlib.h>

namespace vellora::testing {
namespace {

using backup::CatalogChangeUploader;
using backup::CatalogSnapshot;
using database::CatalogEntry;
using database::CatalogOp;

// Hexadecimal, padded with zeros to 64 characters: 31 gives 62 zeros and then "1f".
QString contentId(int n) {
  return QStringLiteral("%1").arg(n, 64, 16, QChar(u'0'));
}

// Every field follows from n, so records differ and can be told apart after a round trip: 5 gives
// IMG_5.JPG with size 1005.
CatalogEntry mediaPut(int n, const QString& hlc) {
  database::CatalogMedia media;
  media.takenAt = 1'700'000'000'000 + n;
  media.mime = "image/jpeg";
  media.name = QStringLiteral("IMG_%1.JPG").arg(n);
  media.size = 1000 + n;
  return {CatalogOp::put, "media", contentId(n), hlc, backup::catalogMediaToJson(media), {}, {}};
}

// A gzip stream of `size` zero bytes, made piece by piece: a few hundred KiB that inflate far
// beyond what a slice may.
QByteArray zeroBomb(qint64 size) {
  z_stream z{};
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  const QByteArray zeros(1 << 20, '\0');
  QByteArray out;
  char buffer[1 << 16];
  // Input goes in as whole blocks of 1 MiB, and the round that would pass size adds none and only
  // finishes the stream. A size of 2.5 MiB feeds two blocks and finishes in the third round.
  for (qint64 done = 0; done <= size; done += zeros.size()) {
    const bool last = done + zeros.size() > size;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = last ? 0 : uInt(zeros.size());
    // A completely filled buffer means deflate may hold more output, so it is called again until
    // it leaves room.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// Two uploaders, a and b, stand for two devices of one account. They share the fake cloud, the
// access and the timers, but each has its own database, logical clock and API object, so what one
// knows of the other came through the cloud.
class CatalogUploaderCloudTest : public StorageCloudFixture {
 protected:
  void SetUp() override {
    StorageCloudFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Going on would
    // dereference a client that may not be there.
    if (HasFatalFailure()) return;
    apiA.emplace(*client, access, hlcA, wall, deltas);
    apiB.emplace(*client, access, hlcB, wall, deltas);
    dbB.emplace(database::testing::deviceCatalogConnection(folderB.path()));
    a.emplace(*apiA, dbA, *transfers, timers, random);
    b.emplace(*apiB, *dbB, *transfers, timers, random);
    // Binding comes first because addEntries() throws on an uploader without an account.
    await(a->bind(session.accountId));
    await(b->bind(session.accountId));
  }
  void TearDown() override {
    // The uploaders refer to transfers, which belongs to the base fixture, so they go before the
    // base is torn down.
    a.reset();
    b.reset();
    StorageCloudFixture::TearDown();
  }

  // Makes ids from to from + count - 1. They share one stamp, which is harmless because no key
  // repeats.
  std::vector<CatalogEntry> entries(int from, int count, const QString& stamp) {
    std::vector<CatalogEntry> list;
    for (int i = from; i < from + count; ++i) list.push_back(mediaPut(i, stamp));
    return list;
  }

  database::testing::TempDataHome home;
  QTemporaryDir folderB;
  // Declared before timers, which is built on it. Tests of pauses move this clock directly; tests
  // of the flush timer go through timers.advanceMs(), which also fires what is due.
  core::ManualClock now{QDateTime::currentDateTimeUtc()};
  kit::ManualTimerScheduler timers{now};
  // A fixed seed gives the same draws on every run.
  QRandomGenerator random{7};
  backup::CatalogDeltaEncoder deltas;
  sync::HybridLogicalClock hlcA{wall};
  sync::HybridLogicalClock hlcB{wall};
  // The API objects, B's database and the uploaders are optional because they can only be built in
  // SetUp, once the base fixture has its client.
  std::optional<backup::MediaApi> apiA;
  std::optional<backup::MediaApi> apiB;
  database::CatalogDatabase dbA;
  std::optional<database::CatalogDatabase> dbB;
  std::optional<CatalogChangeUploader> a;
  std::optional<CatalogChangeUploader> b;
  // The server logs the route with its placeholders, so {app} is literal text here and in the
  // other routes.
  const QString changesRoute = "POST /v1/media/{app}/changes";
};

TEST_F(CatalogUploaderCloudTest, EntriesOfOneDeviceReachTheOtherByRefresh) {
  await(a->addEntries(entries(1, 3, "0001:a")));
  // Adding applies the entries locally and queues them; nothing counts as sent until the flush has
  // emptied both the queue and the batch.
  EXPECT_EQ(a->state().pendingChanges.size(), 3u);
  await(a->flush());
  EXPECT_TRUE(a->state().pendingChanges.empty());
  EXPECT_FALSE(a->state().pendingBatchId.has_value());

  await(b->refresh());
  EXPECT_EQ(b->snapshot(), a->snapshot());
  EXPECT_EQ(b->snapshot().media().size(), 3u);

  // B's own batch is not read back, yet the refresh moves past it.
  await(b->addEntries({mediaPut(9, "0002:b")}));
  await(b->flush());
  // Emptied first, so that the next count covers the refresh alone.
  clearLog();
  await(b->refresh());
  EXPECT_EQ(requestsOf("STORAGE GET"), 0);
  ASSERT_TRUE(b->lastHead().has_value());
  // Had the position stayed behind its own batch, every later refresh would list that batch again.
  EXPECT_EQ(b->state().appliedSeq, b->lastHead()->lastSeq);

  await(a->refresh());
  EXPECT_EQ(a->snapshot(), b->snapshot());
  // The mirror holds what the snapshot holds.
  EXPECT_EQ(await(backup::loadCatalogSnapshot(*dbB)), b->snapshot());
}

TEST_F(CatalogUploaderCloudTest, AddingBeforeBindFailsAndUnbindDropsEverything) {
  await(a->unbind());
  try {
    await(a->addEntries({mediaPut(1, "0001:a")}));
    ADD_FAILURE() << "no error";
  } catch (const backup::CatalogNotBoundError& error) {
    EXPECT_STREQ(error.what(), "o catálogo não está ligado a uma conta (bind)");
  }
  await(a->bind(session.accountId));
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->unbind());
  await(a->bind(session.accountId));
  // Unbinding also erases the stored state: binding the same account again finds neither the
  // queued entry nor its record.
  EXPECT_TRUE(a->state().pendingChanges.empty());
  EXPECT_EQ(a->snapshot(), CatalogSnapshot());
}

TEST_F(CatalogUploaderCloudTest, TwoHundredEntriesFlushAtOnceFewerWaitTwoSeconds) {
  // One entry short of the 200 that flush at once, so only the timer is set; the next entry makes
  // 200 and cancels it.
  await(a->addEntries(entries(1, 199, "0001:a")));
  EXPECT_TRUE(a->flushTimerPending());
  await(a->addEntries(entries(200, 1, "0001:a")));
  EXPECT_FALSE(a->flushTimerPending());
  await(a->flush());  // behind the flush the 200th queued
  EXPECT_TRUE(a->state().pendingChanges.empty());
  // The flush that the 200th entry started took the whole queue, so the explicit one behind it had
  // nothing to send.
  EXPECT_EQ(requestsOf(changesRoute), 1);

  await(a->addEntries(entries(300, 1, "0002:a")));
  EXPECT_TRUE(a->flushTimerPending());
  // The timer is set at 0 ms and another entry arrives at 1000 ms. Firing at 2000 ms shows that
  // the wait counts from the first entry, so steady additions cannot put a flush off forever.
  timers.advanceMs(1000);
  await(a->addEntries(entries(301, 1, "0002:a")));
  EXPECT_EQ(timers.pendingCount(), 1);  // the first timer, not restarted
  timers.advanceMs(1000);
  EXPECT_FALSE(a->flushTimerPending());
  await(a->flush());
  EXPECT_TRUE(a->state().pendingChanges.empty());
  EXPECT_EQ(requestsOf(changesRoute), 2);
}

TEST_F(CatalogUploaderCloudTest, ARateLimitPausesFlushesForItsRetryAfter) {
  // A fault without a count answers one request and is then used up; other tests pass 2, or -1 for
  // no end.
  fault(changesRoute, {{"status", 429}, {"message", "too_many_requests"}, {"retry_after", 120}});
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  EXPECT_EQ(a->state().pendingChanges.size(), 1u);
  // 119 of the 120 seconds have passed, so this flush returns without a request and the count
  // stays at the one that was refused. One second later the pause is over.
  now.advanceMs(119'000);
  await(a->flush());
  EXPECT_EQ(requestsOf(changesRoute), 1);
  now.advanceMs(1'000);
  await(a->flush());
  EXPECT_TRUE(a->state().pendingChanges.empty());
}

TEST_F(CatalogUploaderCloudTest, ABudgetPausesUntilItsResumeTimePlusAtMostHalfAnHour) {
  // One hour ahead, in milliseconds. This answer has no retry_after; the pause comes from
  // resume_at in its details.
  const qint64 resumeAt = now.now().toMSecsSinceEpoch() + 3'600'000;
  fault(changesRoute, {{"status", 429},
                       {"message", "media_budget_exhausted"},
                       {"details", QJsonObject{{"resume_at", resumeAt}}}});
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  ASSERT_TRUE(a->pausedUntil().has_value());
  const qint64 until = a->pausedUntil()->toMSecsSinceEpoch();
  EXPECT_GE(until, resumeAt);
  // The uploader adds a random delay of up to 1,800,000 ms, so only the bounds can be checked.
  EXPECT_LE(until, resumeAt + 1'800'000);
}

TEST_F(CatalogUploaderCloudTest, ASliceRefusedTwiceFailsAsPut403AndKeepsTheEntries) {
  LogCapture log;
  // Two refusals are needed because one flush tries the PUT a second time by itself; with only
  // one, that second try would succeed.
  fault("STORAGE PUT", {{"status", 403}, {"s3_code", "AccessDenied"}, {"count", 2}});
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  EXPECT_EQ(requestsOf("STORAGE PUT"), 2);
  // The entry has moved from pendingChanges to pendingBatch and stays there with the batch id, so
  // the next flush can go on with the same batch.
  EXPECT_EQ(a->state().pendingBatch.size(), 1u);
  EXPECT_TRUE(a->state().pendingBatchId.has_value());
  EXPECT_TRUE(log.lines.contains("backup: a fatia de mudanças espera a rede"));
  // The next flush asks a fresh URL for the same batch and completes it.
  await(a->flush());
  EXPECT_FALSE(a->state().pendingBatchId.has_value());
  EXPECT_TRUE(a->state().pendingBatch.empty());
  await(b->refresh());
  EXPECT_EQ(b->snapshot(), a->snapshot());
}

TEST_F(CatalogUploaderCloudTest, AClosedBatchOnItsFreshUrlSendsTheEntriesInANewBatch) {
  // The failed PUT leaves batch one open and saved, which makes the next flush ask for a fresh
  // URL, the request that gets the second fault.
  fault("STORAGE PUT", {{"status", 500}, {"s3_code", "InternalError"}});
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  ASSERT_TRUE(a->state().pendingBatchId.has_value());
  // Queued while the first entry is still in the batch, so the new batch has to carry both.
  await(a->addEntries({mediaPut(2, "0002:a")}));
  fault("POST /v1/media/{app}/batches/{id}/urls", {{"status", 409}, {"message", "batch_closed"}});
  await(a->flush());
  EXPECT_FALSE(a->state().pendingBatchId.has_value());
  EXPECT_TRUE(a->state().pendingChanges.empty());
  // One request opened the refused batch and one the new batch with both entries. B then sees two
  // records, so neither was lost.
  EXPECT_EQ(requestsOf(changesRoute), 2);
  await(b->refresh());
  EXPECT_EQ(b->snapshot().media().size(), 2u);
}

TEST_F(CatalogUploaderCloudTest, AGenerationChangeClearsTheMirrorAndPendingEntries) {
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  await(b->refresh());
  const qint64 generation = b->state().generation;
  // Without a real generation to start from, the change below would prove nothing.
  ASSERT_NE(generation, 0);
  await(b->addEntries({mediaPut(5, "0005:b")}));
  // "set" overwrites fields in the server's real answer. The fault has no end, because the refresh
  // may ask for the head more than once and must see the same generation each time.
  fault("GET /v1/media/{app}/head",
        {{"set", QJsonObject{{"generation", generation + 1}}}, {"count", -1}});
  const backup::CatalogRefreshResult result = await(b->refresh());
  EXPECT_TRUE(result.generationChanged);
  // The entry was never sent, yet it is dropped: pending entries belong to the generation they
  // were made in.
  EXPECT_TRUE(b->state().pendingChanges.empty());
  EXPECT_EQ(b->state().generation, generation + 1);
}

TEST_F(CatalogUploaderCloudTest, ASliceOfANewerVersionStopsTheRefreshBeforeIt) {
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  await(b->refresh());
  const qint64 applied = b->state().appliedSeq;
  await(a->addEntries({mediaPut(2, "0002:a")}));
  await(a->flush());
  // Lists only the slices after the given position, here the single one B has not read.
  const backup::CatalogHead head = await(api->head(applied));
  ASSERT_EQ(head.deltas.size(), 1u);
  const QByteArray v2 = backup::gzipCompress(R"({"v":2,"entries":[]})");
  // Replaces the stored slice under its own key, so the head still lists it and only its content
  // is new to B.
  putObject(backup::sliceObjectKey(prefix(), head.deltas.front().id), v2);
  await(b->refresh());
  EXPECT_TRUE(b->versionUnsupported());
  // The position stays before the slice, so a later refresh meets it again. A malformed slice, in
  // contrast, is passed over for good.
  EXPECT_EQ(b->state().appliedSeq, applied);
  EXPECT_EQ(b->snapshot().media().size(), 1u);
}

TEST_F(CatalogUploaderCloudTest, AMalformedSliceIsSkippedAndAPageThatMovesNothingEnds) {
  LogCapture log;
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  const backup::CatalogHead head = await(api->head(0));
  ASSERT_FALSE(head.deltas.empty());
  // Plain text where gzip is expected. The position moves past it even so; otherwise one broken
  // slice would block all that follow.
  putObject(backup::sliceObjectKey(prefix(), head.deltas.back().id), "not gzip");
  await(b->refresh());
  EXPECT_TRUE(log.lines.contains("backup: uma fatia do catálogo fora da forma foi pulada"));
  EXPECT_EQ(b->state().appliedSeq, head.lastSeq);

  // Every answer now claims that more pages follow, while B has already applied everything listed.
  fault("GET /v1/media/{app}/head", {{"set", QJsonObject{{"has_more", true}}}, {"count", -1}});
  clearLog();
  await(b->refresh());  // would ask forever
  // A page that does not advance the position ends the loop, whatever has_more says.
  EXPECT_EQ(requestsOf("GET /v1/media/{app}/head"), 1);
}

TEST_F(CatalogUploaderCloudTest, AnItemTrashedOnOneDeviceShowsTrashedOnTheOther) {
  await(a->addEntries(entries(1, 1200, "0001:a")));
  await(a->flush());
  backup::CloudTrashService trash(*a, *apiA, now);
  QStringList ids;
  // The list ends up with 1202 ids. The repeated one and the unknown one fall away, and 1200 go
  // out in requests of at most 500.
  for (int i = 1; i <= 1200; ++i) ids << contentId(i);
  ids << contentId(5);       // twice
  ids << contentId(99'999);  // not in the catalog
  clearLog();
  EXPECT_TRUE(await(trash.markTrashed(ids)));
  EXPECT_EQ(requestsOf("POST /v1/media/{app}/trash"), 3);  // 500, 500, 200
  EXPECT_TRUE(a->state().pendingTrash.empty());
  // Already trashed: nothing more to send.
  EXPECT_FALSE(await(trash.markTrashed({contentId(1)})));

  // Id 1200 travelled in the third request, so finding it trashed on B shows that the last piece
  // was applied as well.
  await(b->refresh());
  const auto record = b->snapshot().media().value(contentId(1200)).media;
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->trashedBy, database::TrashedBy::user);
  // The service was given this manual clock, which has not moved since, so the time matches
  // exactly.
  EXPECT_EQ(record->trashedAt, now.now().toMSecsSinceEpoch());
  EXPECT_EQ(b->snapshot(), a->snapshot());
}

TEST_F(CatalogUploaderCloudTest, ARestartRestoresPendingEntriesAndTheBatchInFlight) {
  // Keeps the first entry in an open batch while the second waits in the queue, so the restart has
  // both kinds to restore.
  fault("STORAGE PUT", {{"status", 500}, {"s3_code", "InternalError"}});
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  await(a->addEntries({mediaPut(2, "0002:a")}));
  ASSERT_TRUE(a->state().pendingBatchId.has_value());
  // Copies, because a is destroyed before they are compared.
  const backup::CatalogState before = a->state();
  const CatalogSnapshot snapshot = a->snapshot();
  a.reset();

  // Built over the same database, so all it knows comes from what the first uploader had saved.
  CatalogChangeUploader restarted(*apiA, dbA, *transfers, timers, random);
  await(restarted.bind(session.accountId));
  EXPECT_EQ(restarted.state(), before);
  EXPECT_EQ(restarted.snapshot(), snapshot);
  await(restarted.flush());
  EXPECT_FALSE(restarted.state().pendingBatchId.has_value());
  EXPECT_TRUE(restarted.state().pendingChanges.empty());
  await(b->refresh());
  EXPECT_EQ(b->snapshot(), snapshot);
}

TEST_F(CatalogUploaderCloudTest, SixtyFourDeltasAreCompactedAndANewDeviceReadsTheBase) {
  for (int i = 1; i <= 63; ++i) {
    // One flush per entry makes one slice each. The number is padded to four digits so that text
    // order follows the count: "0009:a" sorts before "0010:a".
    await(a->addEntries({mediaPut(i, QStringLiteral("%1:a").arg(i, 4, 10, QChar(u'0')))}));
    await(a->flush());
  }
  // Queued but not flushed yet, so the cloud still holds 63 slices when B looks.
  await(a->addEntries(
      {{CatalogOp::put, "favorite", contentId(1), "0100:a", kit::JsonObject{}, {}, {}}}));
  // B lists A's 63 deltas: too few to compact.
  await(b->refresh());
  EXPECT_FALSE(await(b->compactIfDue()));
  // A's first refresh lists its 64 own deltas and reads none of them.
  await(a->flush());
  // compactIfDue() goes by the last head, so A has to refresh before it can see that there are 64.
  await(a->refresh());
  ASSERT_EQ(a->lastHead()->deltas.size(), 64u);
  EXPECT_TRUE(await(a->compactIfDue()));
  EXPECT_FALSE(a->state().baseId.isEmpty());
  EXPECT_EQ(a->state().baseVersion, 1);

  clearLog();
  await(b->refresh());
  // B had read 63 slices and lacks the last one. It takes the whole base, 16 objects, and the
  // favorite arrives with it.
  EXPECT_EQ(requestsOf("STORAGE GET"), 16 + 0);  // the base's shards, no slice after it
  EXPECT_EQ(b->snapshot(), a->snapshot());
  EXPECT_EQ(b->state().baseId, a->state().baseId);
  EXPECT_EQ(b->state().appliedSeq, a->state().appliedSeq);
}

TEST_F(CatalogUploaderCloudTest, AGzipBombSliceIsSkipped) {
  LogCapture log;
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  const backup::CatalogHead head = await(api->head(0));
  ASSERT_EQ(head.deltas.size(), 1u);
  // zeroBomb() rounds down to whole MiB; the extra MiB keeps the stream above the limit even after
  // that.
  putObject(backup::sliceObjectKey(prefix(), head.deltas.front().id),
            zeroBomb(backup::DeltaFile::kMaxInflatedBytes + (1 << 20)));
  await(b->refresh());
  EXPECT_TRUE(log.lines.contains("backup: uma fatia do catálogo fora da forma foi pulada"));
  EXPECT_EQ(b->state().appliedSeq, head.lastSeq);
  EXPECT_TRUE(b->snapshot().media().isEmpty());
}

TEST_F(CatalogUploaderCloudTest, OnlyAClosedBatchCountsAsCompleted) {
  LogCapture log;
  const QString completeRoute = "POST /v1/media/{app}/batches/{id}/complete";
  // A 409 alone does not prove the batch is done: with this message the batch stays and is tried
  // again.
  fault(completeRoute, {{"status", 409}, {"message", "delta_required"}});
  await(a->addEntries({mediaPut(1, "0001:a")}));
  await(a->flush());
  EXPECT_EQ(a->state().pendingBatch.size(), 1u);  // kept, not dropped
  EXPECT_TRUE(log.lines.contains("backup: a fatia de mudanças espera (BatchConflictError)"));

  // Here the same status means that the batch was completed before, so its entries are dropped as
  // delivered. On the request for a fresh URL this answer sends them again instead.
  fault(completeRoute, {{"status", 409}, {"message", "batch_closed"}});
  await(a->flush());
  EXPECT_FALSE(a->state().pendingBatchId.has_value());
  EXPECT_TRUE(a->state().pendingBatch.empty());
}

// Device A's process in the kill tests: binds, adds five entries and dies, right away
// ("added") or once its change batch is open and saved while the slice's PUT hangs ("opened").
// At "completed" it flushes and waits: the test kills it once the server has completed the
// batch, while the answer hangs and the in-flight batch is still saved.
TEST(CatalogUploaderKillChild, AddsEntriesThenDies) {
  const QString account = qEnvironmentVariable("VELLORA_CATALOG_CHILD_ACCOUNT");
  // In an ordinary run the variable is not set and the test skips itself; otherwise it would kill
  // the whole test process.
  if (account.isEmpty()) GTEST_SKIP() << "started by the kill tests";
  database::CatalogDatabase db(database::testing::deviceCatalogConnection(
      qEnvironmentVariable("VELLORA_CATALOG_CHILD_FOLDER")));
  const QList<QSslCertificate> ca =
      QSslCertificate::fromPath(qEnvironmentVariable("VELLORA_CATALOG_CHILD_CA"));
  cloud::SyncHttpClient http(qEnvironmentVariable("VELLORA_CATALOG_CHILD_API"), ca);
  FixtureMediaAccess access;
  access.account = account;
  access.token = qEnvironmentVariable("VELLORA_CATALOG_CHILD_TOKEN");
  access.device = QString(32, u'c');
  core::ManualClock wall;
  sync::HybridLogicalClock hlc{wall};
  backup::CatalogDeltaEncoder deltas;
  backup::MediaApi api(http, access, hlc, wall, deltas);
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers(counter, ca);
  kit::ManualTimerScheduler timers{wall};
  CatalogChangeUploader uploader(api, db, transfers, timers);
  await(uploader.bind(account));
  std::vector<CatalogEntry> list;
  for (int i = 1; i <= 5; ++i) list.push_back(mediaPut(i, "0001:k"));
  // Waits until the entries are added, so at every kill point the database already has to hold
  // them.
  await(uploader.addEntries(list));
  if (qEnvironmentVariable("VELLORA_CATALOG_CHILD_POINT") == u"opened") {
    // Not awaited, since the PUT hangs; the flush moves on while spinUntil() runs the event loop.
    // The variable keeps the running task until the kill.
    auto flushing = uploader.flush();
    (void)flushing;
    ASSERT_TRUE(spinUntil([&] { return uploader.state().pendingBatchId.has_value(); }, 20'000));
  }
  if (qEnvironmentVariable("VELLORA_CATALOG_CHILD_POINT") == u"completed") {
    auto flushing = uploader.flush();
    (void)flushing;
    // The condition is never true, so this just keeps the event loop running, for at most 60
    // seconds.
    spinUntil([] { return false; }, 60'000);  // until the test kills it
  }
  ::kill(::getpid(), SIGKILL);
}

TEST_F(CatalogUploaderCloudTest, EntriesReachTheCloudAfterAKillAtEachPoint) {
  a.reset();  // the child process is device A now, over a database of its own
  const QString completeRoute = "POST /v1/media/{app}/batches/{id}/complete";
  // The batch the server has completed: its answer went out (and hangs half way).
  const auto completed = [&] {
    // Reads the server's log, as the child cannot report a completion whose answer it never fully
    // receives.
    for (const QJsonObject& entry : control->log(session.accountId)) {
      if (entry.value("route").toString() == completeRoute && entry.value("status").toInt() == 200)
        return true;
    }
    return false;
  };
  for (const QString& point :
       {QStringLiteral("added"), QStringLiteral("opened"), QStringLiteral("completed")}) {
    SCOPED_TRACE(point.toStdString());
    control->clearFaults(session.accountId);
    // The earlier rounds each end with a completed batch. Left in the log, it would satisfy
    // completed() at once, and the third child would be killed too early.
    clearLog();
    // The batch opens but its slice never arrives, which holds the child between those two steps.
    if (point == u"opened") fault("STORAGE PUT", {{"action", "stall"}});
    // The status 200 is sent and logged while the body hangs, so the server is done and the child
    // does not know it yet.
    if (point == u"completed") fault(completeRoute, {{"action", "stall_body"}});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QTemporaryDir folder;
    env.insert("VELLORA_CATALOG_CHILD_ACCOUNT", session.accountId);
    env.insert("VELLORA_CATALOG_CHILD_FOLDER", folder.path());
    env.insert("VELLORA_CATALOG_CHILD_CA", peers.caFile);
    env.insert("VELLORA_CATALOG_CHILD_API", peers.api);
    env.insert("VELLORA_CATALOG_CHILD_TOKEN", session.accessToken);
    env.insert("VELLORA_CATALOG_CHILD_POINT", point);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same test binary again, limited to the child test, which finds its settings in the
    // environment.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=CatalogUploaderKillChild.*"});
    if (point == u"completed") {
      ASSERT_TRUE(spinUntil(completed, 60'000));
      child.kill();
    }
    ASSERT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, 60'000));
    // SIGKILL shows up as a crash. A normal exit would mean that the child skipped or left its
    // test before the kill.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QByteArray childOutput = child.readAll();
    // Shows that the filter really matched and the child test started.
    ASSERT_TRUE(childOutput.contains("[ RUN      ] CatalogUploaderKillChild.AddsEntriesThenDies"))
        << childOutput.toStdString();
    ASSERT_FALSE(childOutput.contains("Failure")) << childOutput.toStdString();
    // The restarted uploader uses the same routes and needs them to answer again.
    control->clearFaults(session.accountId);

    // Opens the dead child's database: nothing was closed in order, so only what was written
    // before the kill is there.
    database::CatalogDatabase dbC(database::testing::deviceCatalogConnection(folder.path()));
    CatalogChangeUploader restarted(*apiA, dbC, *transfers, timers, random);
    await(restarted.bind(session.accountId));
    EXPECT_EQ(restarted.snapshot().media().size(), 5u);
    // Each of the five entries is either queued or in the batch, so none was lost or kept twice.
    EXPECT_EQ(restarted.state().pendingChanges.size() + restarted.state().pendingBatch.size(), 5u);
    // Only the child killed right after adding had no batch open yet.
    EXPECT_EQ(restarted.state().pendingBatchId.has_value(), point != u"added");
    await(restarted.flush());
    EXPECT_TRUE(restarted.state().pendingChanges.empty());
    EXPECT_FALSE(restarted.state().pendingBatchId.has_value());
    EXPECT_TRUE(restarted.state().pendingBatch.empty());
    await(b->refresh());
    EXPECT_EQ(b->snapshot(), restarted.snapshot());
    // Each round sends the same five ids with the same stamp, so the repeats replace nothing and B
    // stays at five.
    EXPECT_EQ(b->snapshot().media().size(), 5u);
  }
}

}  // namespace
}  // namespace vellora::testing
