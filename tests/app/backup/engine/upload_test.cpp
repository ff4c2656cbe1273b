// The engine's uploads through the fake cloud's presigned URLs into s3rver: single PUTs and
// multipart originals, URL requests by 100, resumption after a kill -9 of a child uploader, and
// every storage answer the uploads classify.

#include "app/backup/queue/backup_queue.h"
#include "app/core/log.h"
#include "tests/app/backup/engine/engine_test_support.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/media_fixture.h"
#include "tools/fakecloud/storage_signer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>
#include <thread>

using namespace vellora;
using namespace vellora::backup;
using vellora::backup::testing::FakeBackupLibrary;
using vellora::testing::await;

namespace {

// 32 × 1024 × 1024 bytes: the largest original sent in one PUT, and also the part size the service
// uses unless a test changes it.
constexpr qint64 kMiB32 = 33'554'432;

// Hands the configured token to each request and returns its answer, with no renewal or second
// try, so an authorization failure reaches the caller as it is.
class SignedInAccess : public MediaSessionAccess {
 public:
  std::optional<QString> currentAccountId() const override { return account; }
  // The request is taken by value, so it lives in the coroutine's frame until the task it started
  // has finished.
  QCoro::Task<kit::JsonObject> runAuthorized(MediaSend request) override {
    auto sending = request(token);
    co_return co_await sending;
  }
  QCoro::Task<QString> deviceId() override { co_return device; }

  std::optional<QString> account;
  QString token;
  QString device;
};

// Random bytes written to a file of the folder; answers the path.
QString writeRandomFile(const QString& path, qint64 size, quint32 seed) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  QRandomGenerator generator(seed);
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (qint64 left = size; left > 0;) {
    // The last pass writes what is left: 33,554,433 bytes take 32 full chunks and one write of a
    // single byte. The whole chunk is filled even then, which is why it can start uninitialized.
    const qint64 n = std::min<qint64>(left, chunk.size());
    generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
    file.write(chunk.constData(), n);
    left -= n;
  }
  return path;
}

// Everything one engine needs, over one signed-in session and the catalog in XDG_DATA_HOME.
struct EngineRig {
  // Tests build this again to act out a restart: a second rig over the same data folder sees only
  // what the first one saved. `limits` lets the child process upload one part at a time.
  EngineRig(const vellora::testing::CloudPeers& peers, const QString& account, const QString& token,
            const QString& device, const QString& root, TransferLimits limits = {})
      : http(peers.api, QSslCertificate::fromPath(peers.caFile)),
        transfer(counter, QSslCertificate::fromPath(peers.caFile), limits),
        library(root) {
    // Set after `api` was built; that works because `api` was given the session object itself, an
    // abstract type that cannot be copied.
    access.account = account;
    access.token = token;
    access.device = device;
    // Opens the catalog now, while XDG_DATA_HOME has the value meant for this rig.
    await(db.run([](database::Session& s) { s.ensureOpen(); }));
  }

  database::CatalogDatabase db;
  database::CatalogStore store{db};
  engine::ChannelRegistry registry;  // no hashing handler: local hashing
  ContentHasher hasher{&registry};
  core::RealClock clock;
  sync::HybridLogicalClock hlc{clock};
  backup::testing::NoDeltaFiles deltas;
  SignedInAccess access;
  cloud::SyncHttpClient http;
  MediaApi api{http, access, hlc, clock, deltas};
  // Shared with `transfer`, which counts sent bytes into it. A test polls it to learn when a body
  // is on its way.
  UploadByteCounter counter;
  ObjectTransferClient transfer;
  FakeBackupLibrary library;
  // Declared last, because it is built from references to the members above.
  BackupEngine engine{store, api, hasher, transfer, library, clock};
};

// A prepared item of a file: its record saved, objects described, optional extras.
PreparedItem prepare(EngineRig& rig, int number, const QString& relPath,
                     std::optional<QString> pairRelPath = {},
                     std::optional<QByteArray> thumbnail = {},
                     std::optional<QByteArray> preview = {}) {
  // Adds the file to the fake library, reads it back as the engine would, and hashes it. The
  // digest becomes the content id, so two files with equal bytes would be one content.
  const QString key = rig.library.add(number, relPath, pairRelPath);
  const LocalSource source = *await(rig.engine.readLocalSource(rig.library.items.at(key)));
  const QString id = await(rig.hasher.hashFileSha256(source.file));
  // Holds just the kinds this item has. A kind that is absent here is never declared to the
  // service.
  std::map<MediaObjectKind, ObjectDescriptor> others;
  if (source.pairFile) {
    others[MediaObjectKind::pair] = {*source.pairSize, "video/quicktime",
                                     await(rig.hasher.hashFileSha256(*source.pairFile))};
  }
  if (thumbnail) {
    others[MediaObjectKind::thumbnail] = {thumbnail->size(), "image/jpeg",
                                          ContentHasher::sha256OfBytes(*thumbnail)};
  }
  if (preview) {
    others[MediaObjectKind::screen] = {preview->size(), "image/jpeg",
                                       ContentHasher::sha256OfBytes(*preview)};
  }
  BackupQueueItem record;
  record.assetId = key;
  record.state = BackupItemState::sending;
  record.contentId = id;
  record.bytes = source.size;
  // Saved before any upload, so the queue already has a row when the uploads begin to record their
  // progress.
  await(saveQueueItem(rig.store, record));
  return PreparedItem{record,    rig.library.items.at(key),
                      source,    ContentDescriptor(id, {source.size, source.mime, id}, others),
                      thumbnail, preview,
                      {}};
}

// Joins the fake cloud's fixture to an engine. Tests usually prepare items, clear the request log,
// run `uploadBatch`, then compare the requests the cloud saw with the state of the records.
class UploadTest : public vellora::testing::MediaRoutesFixture {
 protected:
  void SetUp() override {
    MediaRoutesFixture::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so it is checked here
    // before `peers` and `session` are used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(files.isValid());
    previousSink = core::setLogSink([this](const QString& line) { logLines << line; });
    rig.emplace(peers, session.accountId, session.accessToken, session.deviceId, files.path());
  }
  void TearDown() override {
    // Restored first, so that nothing is added to `logLines` while it is being examined.
    core::setLogSink(previousSink);
    // No URL, signature or token in any log line of the run.
    for (const QString& line : logLines) {
      EXPECT_FALSE(line.contains("http") || line.contains("X-Amz") ||
                   line.contains(session.accessToken))
          << line.toStdString();
    }
    MediaRoutesFixture::TearDown();
  }

  // Faults strike PUTs to the store and nothing else. One without a "count" is used up by a single
  // PUT, so the attempt after it gets the real answer.
  void fault(QJsonObject fault) {
    fault.insert("route", "STORAGE PUT");
    control->addFault(session.accountId, fault);
  }
  // Drops earlier requests from the log, so the lists below hold what the uploads caused.
  void clearLog() {
    http->send("DELETE", QUrl(peers.control + "/control/accounts/" + session.accountId + "/log"));
  }
  // The object keys the store was sent PUTs for, with their part numbers ("o/<id>#3").
  QStringList storagePuts() {
    QStringList puts;
    const QString prefix = "/vellora-test/" + session.accountId + "/vellora/";
    for (const QJsonObject& entry : control->log(session.accountId)) {
      if (entry.value("route").toString() != "STORAGE PUT") continue;
      QString key = entry.value("path").toString();
      // Skips paths outside the account's own folder and shortens the rest to kind and content id.
      if (!key.startsWith(prefix)) continue;
      key = key.mid(prefix.size());
      const QString part = QUrlQuery(entry.value("query").toString()).queryItemValue("partNumber");
      puts << (part.isEmpty() ? key : key + "#" + part);
    }
    return puts;
  }
  // Per URL request: the kinds asked ("o", "p" …), parts as "o:3".
  QList<QStringList> urlRequests() {
    QList<QStringList> requests;
    for (const QJsonObject& entry : control->log(session.accountId)) {
      if (!entry.value("route").toString().endsWith("/urls")) continue;
      QJsonValue body = entry.value("body");
      // The log may hold the body as JSON text or as an object already; both are reduced to an
      // object.
      if (body.isString()) body = QJsonDocument::fromJson(body.toString().toUtf8()).object();
      QStringList asked;
      for (const QJsonValue& r : body.toObject().value("requests").toArray()) {
        const QString kind = r.toObject().value("kind").toString();
        const QJsonArray parts = r.toObject().value("parts").toArray();
        if (parts.isEmpty()) asked << kind;
        for (const QJsonValue& p : parts) asked << kind + ":" + QString::number(p["n"].toInt());
      }
      requests << asked;
    }
    return requests;
  }
  // Signs its own GET for the store, so the check sees the stored bytes without asking the API
  // under test for a URL. `code` is the kind's folder, such as "o" or "s".
  QByteArray readBack(const QString& code, const QString& id) {
    fakecloud::StorageConfig storage{QUrl(peers.s3), "vellora-test", "S3RVER", "S3RVER"};
    const QUrl url =
        fakecloud::presignUrl(storage, "GET", session.accountId + "/vellora/" + code + "/" + id,
                              QDateTime::currentMSecsSinceEpoch(), 600);
    return await(rig->transfer.get(url, {})).body;
  }
  static QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
  // Runs the batch's uploads as the batch run does; answers the run.
  BatchUploadRun uploadBatch(std::vector<PreparedItem>& items) {
    std::vector<ContentDescriptor> contents;
    for (const PreparedItem& item : items) contents.push_back(item.content);
    BatchUploadRun run;
    run.batch = await(rig->api.openBatch(contents));
    run.batchId = run.batch->batchId;
    // Pointers let the engine see the caller's items, whose records are then updated in place. The
    // vector must not be resized while they are in use.
    std::vector<PreparedItem*> pointers;
    for (PreparedItem& item : items) pointers.push_back(&item);
    run.singles = await(rig->engine.requestSingleUploadTargets(pointers, run.batch, run.batchId));
    // Each worker gets its own index and so its own item, while `run` is shared. Capturing by
    // reference holds because the await ends before this function returns.
    await(BackupEngine::runWithConcurrency(
        qsizetype(items.size()), rig->transfer.itemConcurrency(),
        [&](qsizetype i) { return rig->engine.uploadWorker(items[std::size_t(i)], run); }));
    return run;
  }
  // The delta has to be stored before completion is asked, as the request states its size. Failed
  // contents are passed along, so the service can tell them from the ones that should be there.
  CompleteResult complete(const BatchUploadRun& run) {
    const QByteArray delta = "delta";
    EXPECT_EQ(await(rig->transfer.putBytes(run.batch->delta, delta)).status, 200);
    return await(rig->api.completeBatch(run.batchId, {1, delta.size()}, run.failedContents,
                                        run.completionParts));
  }

  QTemporaryDir files;
  // Declared before `rig`, so the catalog opens inside this temporary home and is closed before
  // the home is removed.
  vellora::database::testing::TempDataHome home;
  // Optional for two reasons: the session exists only after the base set-up, and the resume test
  // has to destroy one engine before it builds the next.
  std::optional<EngineRig> rig;
  QStringList logLines;
  core::LogSink previousSink;
};

TEST_F(UploadTest, ThirtyTwoMebibytesGoInOnePutAndOneByteMoreInParts) {
  writeRandomFile(files.filePath("single.mov"), kMiB32, 1);
  writeRandomFile(files.filePath("parts.mov"), kMiB32 + 1, 2);
  std::vector<PreparedItem> items{prepare(*rig, 1, "single.mov"), prepare(*rig, 2, "parts.mov")};
  const QString single = items[0].content.contentId();
  const QString parts = items[1].content.contentId();
  clearLog();
  const BatchUploadRun run = uploadBatch(items);
  ASSERT_FALSE(run.error);
  EXPECT_TRUE(run.failedContents.isEmpty());
  // The two items upload side by side, so the order of their PUTs is not fixed.
  QStringList sent = storagePuts();
  sent.sort();
  QStringList expected{"o/" + parts + "#1", "o/" + parts + "#2", "o/" + single};
  expected.sort();
  EXPECT_EQ(sent, expected);
  // One request, for parts alone: the URL for the single PUT came with the opened batch.
  EXPECT_EQ(urlRequests(), (QList<QStringList>{{"o:1", "o:2"}}));
  ASSERT_EQ(run.completionParts.at(parts).at(MediaObjectKind::original).size(), 2u);

  // The records say so, and the service assembles and checks the originals.
  for (const PreparedItem& item : items) {
    // The engine changed the records of the caller's own items, which shows that they were passed
    // by reference throughout.
    EXPECT_TRUE(item.record.uploaded.contains("o"));
    EXPECT_EQ(item.record.bytesSent, item.source.size);
  }
  EXPECT_EQ(await(loadQueueItems(rig->store)).size(), 2u);
  const CompleteResult done = complete(run);
  EXPECT_EQ(QSet<QString>(done.stored.begin(), done.stored.end()), (QSet<QString>{single, parts}));
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 32 MiB buffers on a mismatch.
  EXPECT_TRUE(readBack("o", single) == fileBytes(items[0].source.file));
  EXPECT_TRUE(readBack("o", parts) == fileBytes(items[1].source.file));
}

TEST_F(UploadTest, TwoHundredFiftyPartsAskUrlsByHundred) {
  // With this part size, 249 parts cover 33,440,700 bytes and the last one holds the remaining
  // 119,300. The file is also just above 32 MiB, which it must be to go in parts at all.
  control->post(session.accountId, "media_part_size", {{"part_size", 134'300}});
  writeRandomFile(files.filePath("long.mov"), 33'560'000, 3);
  PreparedItem item = prepare(*rig, 3, "long.mov");
  const OpenBatch batch = await(rig->api.openBatch({item.content}));
  // std::get throws if the service answered with a single PUT, so a wrong plan fails here and not
  // further on.
  const auto plan = std::get<MediaMultipart>(batch.targets.at(item.content.contentId()).original);
  ASSERT_EQ(plan.partCount, 250);
  clearLog();
  // Called directly, without a worker, to look at the list of parts it returns.
  const auto parts =
      await(rig->engine.uploadOriginalParts(item, item.source.file, plan, batch.batchId));
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 250u);
  // Parts may finish in any order, but the result must be ascending and without gaps.
  for (int n = 1; n <= 250; ++n) EXPECT_EQ((*parts)[std::size_t(n - 1)].n, n);
  const QList<QStringList> requests = urlRequests();
  ASSERT_EQ(requests.size(), 3);
  EXPECT_EQ(requests[0].size(), 100);
  EXPECT_EQ(requests[1].size(), 100);
  EXPECT_EQ(requests[2].size(), 50);
  EXPECT_EQ(requests[2].back(), "o:250");
  EXPECT_EQ(storagePuts().size(), 250);
  // Every part saved with the plan, so a restart could go on from here.
  const BackupQueueItem saved = await(loadQueueItems(rig->store)).front();
  EXPECT_EQ(saved.parts, *parts);
  EXPECT_EQ(saved.uploadId, plan.uploadId);
  EXPECT_EQ(saved.partSize, plan.partSize);
  EXPECT_EQ(saved.bytesSent, 33'560'000);
}

TEST_F(UploadTest, StoredObjectsAreNotSentAgain) {
  writeRandomFile(files.filePath("live.heic"), 5000, 4);
  writeRandomFile(files.filePath("live.mov"), 7000, 5);
  std::vector<PreparedItem> items{
      prepare(*rig, 4, "live.heic", QStringLiteral("live.mov"), "thumb", "preview")};
  BackupQueueChanges changes;
  // The record claims that the original and the thumbnail are stored, as after an interrupted run.
  // The pair and the preview are what remains.
  changes.uploaded = QSet<QString>{"o", "t"};
  items[0].record = items[0].record.copyWith(changes);
  clearLog();
  const BatchUploadRun run = uploadBatch(items);
  const QString id = items[0].content.contentId();
  EXPECT_EQ(urlRequests(), (QList<QStringList>{{"p", "s"}}));
  // Compared without sorting: within one item the pair goes before the preview.
  EXPECT_EQ(storagePuts(), (QStringList{"p/" + id, "s/" + id}));
  EXPECT_TRUE(run.failedContents.isEmpty());
  // New kinds are added to those already recorded and do not replace them.
  EXPECT_EQ(items[0].record.uploaded, (QSet<QString>{"o", "p", "t", "s"}));
  EXPECT_EQ(readBack("s", id), "preview");
}

struct StorageAnswerCase {
  const char* name;
  // Queued in this order before the upload starts.
  std::vector<QJsonObject> faults;
  const char* expected;  // "true", "false" or the failure's reason
};

TEST_F(UploadTest, EveryStorageAnswerIsClassified) {
  // Named because the loop compares against it: this is the one answer that must also drop
  // fingerprints.
  const QJsonObject badDigest{{"status", 400}, {"s3_code", "BadDigest"}};
  // A first 403 leads to another attempt, and a second one fails the content. 412 says the object
  // is already there, so it counts as stored. Other 400s fail this content alone, while 503 and
  // 429 end the run with an error that carries the status.
  const std::vector<StorageAnswerCase> cases = {
      {"403 then 200", {{{"status", 403}, {"s3_code", "AccessDenied"}}}, "true"},
      {"403 twice", {{{"status", 403}, {"count", 2}}}, "false"},
      {"412", {{{"status", 412}, {"s3_code", "PreconditionFailed"}}}, "true"},
      {"400 BadDigest", {badDigest}, "false"},
      {"400 other", {{{"status", 400}, {"s3_code", "InvalidArgument"}}}, "false"},
      {"503", {{{"status", 503}, {"s3_code", "SlowDown"}}}, "put_503"},
      {"429", {{{"status", 429}}}, "put_429"},
  };
  int number = 10;
  for (const StorageAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case may not have used up, which would otherwise hit this one.
    control->clearFaults(session.accountId);
    const QString name = QStringLiteral("case%1.jpg").arg(number);
    // The number sets the size and the seed, so each case has new bytes and a new content id. A
    // reused id might already be in the store and change the answer.
    writeRandomFile(files.filePath(name), 1000 + number, quint32(number));
    std::vector<PreparedItem> items{prepare(*rig, number++, name)};
    const QString id = items[0].content.contentId();
    // Two files of this content and one of another have fingerprints.
    await(rig->store.cloud.saveMediaFingerprint({"f:a", 1, 2, id, {}, {}, 3}));
    await(rig->store.cloud.saveMediaFingerprint({"f:b", 1, 2, id, {}, {}, 3}));
    await(rig->store.cloud.saveMediaFingerprint({"f:c", 1, 2, QString(64, u'c'), {}, {}, 3}));
    for (const QJsonObject& f : c.faults) fault(f);
    const BatchUploadRun run = uploadBatch(items);
    QString outcome = run.failedContents.contains(id) ? "false" : "true";
    // An error that ended the run takes precedence over the failed list. An exception of another
    // type is not caught and fails the test.
    if (run.error) {
      try {
        std::rethrow_exception(run.error);
      } catch (const TransferNetworkException& e) {
        outcome = e.reason();
      }
    }
    EXPECT_EQ(outcome, c.expected);
    EXPECT_EQ(items[0].record.uploaded.contains("o"), outcome == "true");
    const auto fingerprints = await(rig->store.cloud.loadMediaFingerprints());
    // BadDigest means that the bytes sent did not match the declared digest, so the remembered
    // link from file to content id is wrong and must be computed again. Other answers say nothing
    // about the digest and keep it.
    EXPECT_EQ(fingerprints.contains("f:a"), c.faults.front() != badDigest);
    EXPECT_TRUE(fingerprints.contains("f:c"));
  }
}

TEST_F(UploadTest, APartAnsweredWithoutAnETagFails) {
  // Gives two parts, of 17,000,000 and 16,554,437 bytes, so one can fail while the other succeeds.
  control->post(session.accountId, "media_part_size", {{"part_size", 17'000'000}});
  writeRandomFile(files.filePath("big.mov"), kMiB32 + 5, 6);
  std::vector<PreparedItem> items{prepare(*rig, 7, "big.mov")};
  // Completing a multipart upload needs the ETag of each part, so a 200 without one cannot count
  // as stored.
  fault({{"status", 200}, {"body", "stored, says the store"}});
  const BatchUploadRun run = uploadBatch(items);
  // The failure stays with this content: it is listed as failed, and the run itself has no error.
  EXPECT_FALSE(run.error);
  EXPECT_TRUE(run.failedContents.contains(items[0].content.contentId()));
  EXPECT_FALSE(items[0].record.uploaded.contains("o"));
  EXPECT_EQ(items[0].record.parts.size(), 1u);  // the other part went up with its ETag
}

TEST_F(UploadTest, AHeldPutFailsAtOnceOnReset) {
  writeRandomFile(files.filePath("held.jpg"), 2000, 8);
  std::vector<PreparedItem> items{prepare(*rig, 8, "held.jpg")};
  // The store takes the PUT and withholds its answer, so without the reset the upload would have
  // to wait for a timeout.
  fault({{"action", "stall"}});
  // Reset once the body has been handed to the network.
  QTimer watch;
  // Fires while `uploadBatch` waits, as the wait runs the event loop. The timer stops itself
  // first, so the reset happens once.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (rig->counter.total() == 0) return;
    watch.stop();
    rig->transfer.reset();
  });
  watch.start(20);
  const BatchUploadRun run = uploadBatch(items);
  ASSERT_TRUE(run.error);
  try {
    std::rethrow_exception(run.error);
  } catch (const TransferNetworkException& e) {
    // The reason is "client" and not a status, since the transfer was ended on this side and no
    // answer came.
    EXPECT_EQ(e.reason(), "client");
  }
  EXPECT_FALSE(items[0].record.uploaded.contains("o"));
}

// The child's side of the kill test: opens a batch for a four-part original and uploads it one
// part at a time, freezing the catalog worker as the third part's save begins.
constexpr char kChildFile[] = "VELLORA_UPLOAD_CHILD_FILE";

TEST(UploadKillChild, UploadsUntilFrozen) {
  // Skipped in a normal run; the resume test sets the variable for its child.
  if (qEnvironmentVariableIsEmpty(kChildFile)) GTEST_SKIP() << "run by ResumesAfterKill";
  const auto peers = vellora::testing::cloudPeersFromEnvironment();
  ASSERT_TRUE(peers);
  const QString file = qEnvironmentVariable(kChildFile);
  TransferLimits oneAtATime;
  // One part at a time makes the saves follow the part numbers, so freezing at the third save
  // leaves exactly parts 1 and 2 on disk.
  oneAtATime.partConcurrency = 1;
  EngineRig rig(*peers, qEnvironmentVariable("VELLORA_UPLOAD_CHILD_ACCOUNT"),
                qEnvironmentVariable("VELLORA_UPLOAD_CHILD_TOKEN"),
                qEnvironmentVariable("VELLORA_UPLOAD_CHILD_DEVICE"), QFileInfo(file).path(),
                oneAtATime);
  std::vector<PreparedItem> items{prepare(rig, 1, QFileInfo(file).fileName())};
  PreparedItem& item = items[0];
  const OpenBatch batch = await(rig.api.openBatch({item.content}));
  const auto plan = std::get<MediaMultipart>(batch.targets.at(item.content.contentId()).original);
  // The parent needs this id to go on with the same batch. It is flushed because output to a pipe
  // is buffered and a kill would lose it.
  std::printf("batch %s\n", qPrintable(batch.batchId));
  std::fflush(stdout);
  auto saves = std::make_shared<std::atomic<int>>(0);
  // Installed after `prepare` has saved the record, so that save is not counted and the third
  // INSERT belongs to part 3. The counter is shared because the hook outlives this statement and
  // runs on the catalog's worker.
  await(rig.db.setTraceHook([saves](const QString& sql) {
    if (!sql.contains("backup_queue_model") || !sql.startsWith("INSERT")) return;
    if (++*saves == 3) {
      std::printf("frozen\n");
      std::fflush(stdout);
      // Holds the save before it takes effect. The store already has part 3 by then, but the
      // record does not know it, which is the gap a crash can leave.
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }));
  await(rig.engine.uploadOriginalParts(item, file, plan, batch.batchId));
  std::printf("finished\n");
  std::fflush(stdout);
}

TEST_F(UploadTest, ResumesAfterAKillWithTheRemainingParts) {
  // Three full parts and a fourth of 1000 bytes, 100,664,296 bytes in all.
  const QString file = writeRandomFile(files.filePath("four.mov"), 3 * kMiB32 + 1000, 9);
  QTemporaryDir sandbox;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildFile, file);
  env.insert("VELLORA_UPLOAD_CHILD_ACCOUNT", session.accountId);
  env.insert("VELLORA_UPLOAD_CHILD_TOKEN", session.accessToken);
  env.insert("VELLORA_UPLOAD_CHILD_DEVICE", session.deviceId);
  // Puts the child's data in a folder the parent owns, so its catalog can be opened after the
  // kill.
  env.insert("VELLORA_TEST_SANDBOX", sandbox.path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=UploadKillChild.UploadsUntilFrozen"});
  QByteArray out;
  QString batchId;
  // Bounds against a hung child only; nothing here measures speed.
  while (!out.contains("frozen\n") && !out.contains("finished\n") &&
         child.waitForReadyRead(300'000)) {
    out += child.readAllStandardOutput();
  }
  // Read after the loop, since one read may end in the middle of a line.
  for (const QByteArray& line : out.split('\n')) {
    if (line.startsWith("batch ")) batchId = QString::fromUtf8(line.mid(6));
  }
  ASSERT_TRUE(out.contains("frozen\n")) << out.toStdString();
  child.kill();  // SIGKILL
  // The process must be gone before its catalog is opened here, or its locks could still be held.
  child.waitForFinished(60'000);

  // Restart: the child's catalog, a new engine, the plan rebuilt from the record.
  rig.reset();
  qputenv("XDG_DATA_HOME", (sandbox.path() + "/data").toUtf8());
  rig.emplace(peers, session.accountId, session.accessToken, session.deviceId, files.path());
  const std::vector<BackupQueueItem> records = await(loadQueueItems(rig->store));
  ASSERT_EQ(records.size(), 1u);
  const BackupQueueItem record = records.front();
  // Part 3 reached the store, but its save never ended, so two parts are on record and 67,108,864
  // bytes count as sent.
  ASSERT_EQ(record.parts.size(), 2u);
  EXPECT_EQ(record.parts[0].n, 1);
  EXPECT_EQ(record.parts[1].n, 2);
  EXPECT_EQ(record.bytesSent, 2 * kMiB32);

  // The same number gives the same key as in the child, so this library item belongs to the saved
  // record.
  const QString key = rig->library.add(1, "four.mov");
  const LocalSource source = *await(rig->engine.readLocalSource(rig->library.items.at(key)));
  // Taken from the record and not hashed again, as a resumed upload would do.
  const QString id = *record.contentId;
  PreparedItem item{record, rig->library.items.at(key),
                    source, ContentDescriptor(id, {source.size, source.mime, id}),
                    {},     {},
                    {}};
  clearLog();
  UploadedParts completion;
  // No target is passed: the saved upload id, part size and parts are enough to work out what is
  // missing, and fresh URLs are asked under the old batch id.
  EXPECT_TRUE(await(rig->engine.uploadItemObjects(item, std::nullopt, batchId, completion, {})));
  EXPECT_EQ(urlRequests(), (QList<QStringList>{{"o:3", "o:4"}}));
  QStringList sent = storagePuts();
  sent.sort();
  // Part 3 is sent a second time. Uploading the same part number again replaces the earlier one,
  // so the repeat does no harm.
  EXPECT_EQ(sent, (QStringList{"o/" + id + "#3", "o/" + id + "#4"}));
  EXPECT_EQ(item.record.bytesSent, source.size);
  EXPECT_TRUE(item.record.uploaded.contains("o"));
  // Two parts come from the record and two from this run. Completion needs all four, not just the
  // new ones.
  ASSERT_EQ(completion[id][MediaObjectKind::original].size(), 4u);

  // The service assembles the four parts; the object's SHA-256 is the content id.
  BatchUploadRun run;
  // The answer that opened the batch was lost with the child, so the batch is rebuilt around its
  // id, and a new URL for the delta is asked next.
  run.batch = OpenBatch{batchId, {}, {}};
  run.batchId = batchId;
  run.completionParts = completion;
  const UrlSet deltaTarget = await(rig->api.batchUrls(batchId, {UrlRequest::delta()}));
  run.batch->delta = *deltaTarget.delta;
  EXPECT_EQ(complete(run).stored, QStringList{id});
  const QString copy = files.filePath("copy.mov");
  fakecloud::StorageConfig storage{QUrl(peers.s3), "vellora-test", "S3RVER", "S3RVER"};
  // Written straight to a file, which keeps an original of about 96 MiB out of memory.
  EXPECT_EQ(await(rig->transfer.downloadToFile(
                fakecloud::presignUrl(storage, "GET", session.accountId + "/vellora/o/" + id,
                                      QDateTime::currentMSecsSinceEpoch(), 600),
                {}, copy, {})),
            200);
  // Offset 0 with no length covers the whole file, so a wrong, missing or misplaced part would
  // change the digest.
  EXPECT_EQ(digestOfFileRange(LocalDigest::sha256, copy, 0, std::nullopt), id);
}

}  // namespace
