// The compaction protocol against the fake cloud's compaction routes and s3rver: sixteen shards
// in order, the commit, and how each failure ends it.

#include "tests/app/backup/storage_cloud_fixture.h"

#include "app/backup/catalog/catalog_compaction.h"
#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/delta_file.h"
#include "tests/app/library/log_capture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>

namespace vellora::testing {
namespace {

using backup::CatalogHead;
using backup::CompactionOutcome;
using database::CatalogEntry;
using database::CatalogOp;

// Entries in several shards, shards 3 and 12 among the empty ones.
std::vector<CatalogEntry> sampleEntries() {
  // The order matters to the read-back test: entries of one shard must keep it in the written
  // file.
  std::vector<CatalogEntry> entries;
  // The repeated '7' gives two equal entries with one key, so a base that merged duplicates would
  // not read back equal.
  for (const char first : {'0', '1', '5', '7', '7', 'a', 'f'}) {
    const QString key = QString(QChar(first)) + QString(63, QChar(u'b'));
    entries.push_back({CatalogOp::put, "media", key + QString(), "0001:" + QString(QChar(first)),
                       kit::JsonObject{{"kind", "photo"}}, std::nullopt, std::nullopt});
  }
  entries.push_back({CatalogOp::del, "media", QString(64, u'8'), "0002:d", std::nullopt,
                     std::nullopt, std::nullopt});
  // This third entry for shard 7 has a key that differs from the two puts, and comes after them in
  // the list.
  entries.push_back({CatalogOp::presence, "media", QString(64, u'7'), "0003:p", std::nullopt,
                     QString(32, u'e'), true});
  // A short key that is no content id; its first digit alone puts it in shard 9.
  entries.push_back(
      {CatalogOp::put, "favorite", "9aa", "0004:f", kit::JsonObject{}, std::nullopt, std::nullopt});
  return entries;
}

class CatalogCompactionTest : public StorageCloudFixture {
 protected:
  void SetUp() override {
    StorageCloudFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so without this check the
    // next line could dereference members that were never set.
    if (HasFatalFailure()) return;
    // Built here and not in a constructor, because api and transfers are ready only after the base
    // SetUp.
    compactor.emplace(*api, *transfers, wall, random);
  }

  CatalogHead head() { return await(api->head(0)); }
  // Uses the same entries for each call, so the tests differ just in the head they pass and in the
  // faults they set.
  CompactionOutcome compact(const CatalogHead& over) {
    return await(compactor->compact(sampleEntries(), over, over.lastSeq));
  }
  // Makes a list of a chosen length for a faked answer. The test that uses it expects no upload,
  // so nothing has to listen at these addresses.
  static QJsonArray urls(int count) {
    QJsonArray list;
    for (int i = 0; i < count; ++i) list.append(QStringLiteral("https://127.0.0.1:1/%1").arg(i));
    return list;
  }

  // The fixed seed makes runs repeatable. Declared before compactor, it is also destroyed after
  // it.
  QRandomGenerator random{42};
  std::optional<backup::CatalogCompactor> compactor;
  const QString compactRoute = "POST /v1/media/{app}/compact";
};

TEST_F(CatalogCompactionTest, ACommittedBaseReadsBackEqualToTheEntries) {
  const CompactionOutcome outcome = compact(head());
  ASSERT_TRUE(outcome.committed.has_value());
  EXPECT_EQ(outcome.committed->baseVersion, 1);
  EXPECT_FALSE(outcome.pauseUntil.has_value());
  // The head is asked for again so that the base is confirmed by the cloud and not just by the
  // compactor's own outcome.
  const CatalogHead after = head();
  EXPECT_EQ(after.base.id, outcome.committed->baseId);
  EXPECT_EQ(after.base.version, 1);

  // Shard by shard, in shard order, every entry once; one date and this device on all files.
  std::vector<CatalogEntry> expected = sampleEntries();
  // The sort has to be stable: shard 7 holds two puts and a presence entry, and their order within
  // the file is part of what is compared.
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return backup::shardOfKey(a.key) < backup::shardOfKey(b.key);
  });
  std::vector<CatalogEntry> readBack;
  // All sixteen objects must exist, also those of shards without entries such as 3 and 12; a
  // missing one stops the test.
  for (int shard = 0; shard < 16; ++shard) {
    const std::optional<QByteArray> bytes = await(reader->getStorageObject(
        backup::shardObjectKey(prefix(), outcome.committed->baseId, shard)));
    ASSERT_TRUE(bytes.has_value()) << shard;
    const backup::DeltaFile file = backup::DeltaFile::decode(*bytes);
    EXPECT_EQ(file.device, session.deviceId);
    // An exact comparison works because the date comes from the test's own clock and not from the
    // system.
    EXPECT_EQ(file.createdAt, wall.now().toMSecsSinceEpoch());
    for (const kit::JsonObject& json : file.entries) {
      const std::optional<CatalogEntry> entry = CatalogEntry::fromJson(json);
      ASSERT_TRUE(entry.has_value());
      // Checked per file, since the joined list alone would not show an entry that was stored in a
      // neighbouring shard.
      EXPECT_EQ(backup::shardOfKey(entry->key), shard);
      readBack.push_back(*entry);
    }
  }
  EXPECT_EQ(readBack, expected);

  // A head that still shows the old base: another device won.
  LogCapture log;
  CatalogHead stale = after;
  // Only the base is cleared; the rest stays as the cloud reported it, so the base is the one
  // thing that disagrees.
  stale.base = {};
  EXPECT_EQ(compact(stale), CompactionOutcome{});
  // The lost race is not thrown to the caller: it ends in an empty outcome and one log line that
  // names the error type.
  EXPECT_EQ(log.lines, QStringList{"backup: falha ao compactar o catálogo: BaseChangedError"});
}

TEST_F(CatalogCompactionTest, FifteenUrlsUploadNothing) {
  // The fault swaps the list in the cloud's answer for one that is a single address short of the
  // sixteen shards.
  fault(compactRoute, {{"set", QJsonObject{{"urls", urls(15)}}}});
  // Requests are counted from here on, so those made during setup do not disturb the numbers
  // below.
  clearLog();
  EXPECT_EQ(compact(head()), CompactionOutcome{});
  EXPECT_EQ(requestsOf("STORAGE PUT"), 0);
  // The addresses and the commit use the same route, so a count of one means the commit was never
  // sent.
  EXPECT_EQ(requestsOf(compactRoute), 1);
}

TEST_F(CatalogCompactionTest, AfterARefusedShardNothingMoreIsSentAndNothingCommitted) {
  // Seven uploads, shards 0 to 6, go through and the eighth, shard 7, gets the 403.
  fault("STORAGE PUT", {{"skip", 7}, {"status", 403}, {"s3_code", "AccessDenied"}});
  clearLog();
  LogCapture log;
  EXPECT_EQ(compact(head()), CompactionOutcome{});
  // Seven accepted uploads and the refused one make 8; shards 8 to 15 are not tried.
  EXPECT_EQ(requestsOf("STORAGE PUT"), 8);
  EXPECT_EQ(requestsOf(compactRoute), 1);
  EXPECT_EQ(log.lines, QStringList{"backup: fragmento 7 da nova base do catálogo recusado: 403"});
  // The seven shards already stored do not become a base, because a base counts only once it is
  // committed.
  EXPECT_FALSE(head().hasBase());
}

TEST_F(CatalogCompactionTest, ACommitAnswerThatIsNotCommittedKeepsTheOldBase) {
  // Skipping one request leaves the answer with the addresses alone and changes the second one,
  // the answer to the commit.
  fault(compactRoute, {{"skip", 1}, {"set", QJsonObject{{"committed", false}}}});
  EXPECT_EQ(compact(head()), CompactionOutcome{});
}

TEST_F(CatalogCompactionTest, ABudgetOrARateLimitPausesTheUploader) {
  // Fixing the clock makes the expected pauses exact: retry_after 30 must give this instant plus
  // 30 seconds.
  wall.setNow(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, QTimeZone::utc()));
  fault(compactRoute, {{"status", 429}, {"message", "too_many_requests"}, {"retry_after", 30}});
  EXPECT_EQ(compact(head()).pauseUntil, wall.now().addSecs(30));

  // Ten minutes after the fixed clock. This answer names an instant, where the rate limit above
  // gave a number of seconds.
  const qint64 resumeAt = 1'800'000'600'000;
  fault(compactRoute, {{"status", 429},
                       {"message", "media_budget_exhausted"},
                       {"details", QJsonObject{{"resume_at", resumeAt}}}});
  const CompactionOutcome budget = compact(head());
  ASSERT_TRUE(budget.pauseUntil.has_value());
  const qint64 pause = budget.pauseUntil->toMSecsSinceEpoch();
  // The pause may not end before resume_at but may run up to 1,800,000 ms, half an hour, past it,
  // so a range is checked and not one instant.
  EXPECT_GE(pause, resumeAt);
  EXPECT_LE(pause, resumeAt + 1'800'000);
  EXPECT_FALSE(budget.committed.has_value());
}

TEST_F(CatalogCompactionTest, NetworkFailuresEndItAndOtherFailuresPassUp) {
  // The HTTP client sends again once on a connection closed before any answer.
  fault(compactRoute, {{"action", "drop"}, {"count", -1}});
  EXPECT_EQ(compact(head()), CompactionOutcome{});
  // The drop has no end of its own here and would hide the 503 that is set next.
  control->clearFaults(session.accountId);
  fault(compactRoute, {{"status", 503}, {"message", "media_unavailable"}});
  EXPECT_EQ(compact(head()), CompactionOutcome{});

  // Read before the failure is armed, so that failNext is met by the compaction and not by this
  // request.
  const CatalogHead current = head();
  access.failNext = sync::SyncSignedOutException::instance();
  // Being signed out is not folded into an empty outcome like the network failures above; the
  // caller has to handle it.
  EXPECT_THROW(compact(current), sync::SyncSignedOutException);
  EXPECT_FALSE(head().hasBase());
}

TEST_F(CatalogCompactionTest, HeadAnswersAreReadMemberByMember) {
  // Known numbers put into the served head, so that the usage read back can be compared with 1, 2
  // and 9.
  const QJsonObject usage{{"used_bytes", 1},
                          {"extra_bytes", 0},
                          {"reserved_bytes", 2},
                          {"trashed_bytes", 0},
                          {"quota_bytes", 9}};
  // An undefined value leaves "bytes" out altogether. The entries value of 2.5 is deliberate: the
  // row with a listed delta still reads, so a fraction there does not spoil the head.
  const auto delta = [](const char* id, QJsonValue bytes) {
    QJsonObject element{{"seq", 1}, {"id", id}, {"entries", 2.5}};
    if (!bytes.isUndefined()) element.insert("bytes", bytes);
    return QJsonArray{element};
  };
  struct Case {
    const char* name;
    QJsonObject set;
    QJsonArray remove;
    bool reads;
  };
  // Each row changes the served head by setting or removing members. The budget itself is required
  // and its resume_at is optional, but when present it must be a number. Ids with a slash are
  // refused for deltas and bases alike.
  const Case cases[] = {
      {"as served", {}, {}, true},
      {"budget without resume_at", {{"budget", QJsonObject{{"state", "ok"}}}}, {}, true},
      {"budget resuming later",
       {{"budget", QJsonObject{{"state", "paused"}, {"resume_at", 5}}}},
       {},
       true},
      {"a listed delta", {{"deltas", delta("d_1-A", 10)}, {"last_seq", 1}}, {}, true},
      {"no budget", {}, {"budget"}, false},
      {"budget resume_at as text",
       {{"budget", QJsonObject{{"state", "ok"}, {"resume_at", "x"}}}},
       {},
       false},
      {"a delta without bytes", {{"deltas", delta("d1", QJsonValue::Undefined)}}, {}, false},
      {"delta id ../b", {{"deltas", delta("../b", 10)}}, {}, false},
      {"base id with a slash",
       {{"base", QJsonObject{{"version", 1}, {"id", "a/b"}, {"upto_seq", 0}, {"entries", 0}}}},
       {},
       false},
      {"no server_time", {}, {"server_time"}, false},
      {"usage without extra_bytes",
       {{"usage",
         QJsonObject{
             {"used_bytes", 1}, {"reserved_bytes", 2}, {"trashed_bytes", 0}, {"quota_bytes", 9}}}},
       {},
       false},
      {"has_more as 0", {{"has_more", 0}}, {}, false},
      {"generation as 1.5", {{"generation", 1.5}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject edit{{"set", c.set}, {"remove", c.remove}};
    QJsonObject set = c.set;
    // Cases that bring their own usage keep it; otherwise the row "usage without extra_bytes"
    // would be repaired here and read without an error.
    if (!set.contains("usage") && !c.remove.contains("usage")) set.insert("usage", usage);
    // Replaces the "set" put in two lines above, so the completed copy is what the fault applies.
    edit.insert("set", set);
    fault("GET /v1/media/{app}/head", edit);
    // Both ways out check the flag, so a head that reads when it should not fails just as one that
    // is refused when it should read.
    try {
      const CatalogHead read = head();
      EXPECT_TRUE(c.reads);
      EXPECT_EQ(read.usage, (backup::StorageUsage{1, 2, 9}));
    } catch (const sync::SyncNetworkException& e) {
      EXPECT_FALSE(c.reads);
      EXPECT_EQ(e.reason(), "bad_response");
    }
  }
}

}  // namespace
}  // namespace vellora::testing
