// The spool in a temporary cache folder: the files of a batch and their order, reads that need
// the marker, removal, ids that must stay one folder name, failures logged and never raised,
// and a writer killed (-9) between the thumbnail and the marker.

#include "app/core/log.h"
#include "tests/app/backup/engine/engine_test_support.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace vellora;
using namespace vellora::backup;
using vellora::testing::await;

namespace {

// Content ids of 64 characters. kA sorts before kB, which fixes the order of the file lists
// compared below.
const QString kA = QString(64, u'a');
const QString kB = QString(64, u'b');
const QString kBatch = QStringLiteral("0123456789abcdef0123456789abcdef");
// Names the variable that carries the cache folder to the child process. Its presence is also what
// turns the child's test on.
constexpr char kChildCache[] = "VELLORA_SPOOL_CHILD_CACHE";

// A session that is signed out. Nothing in these tests should need the network, and a request that
// tried would end in an exception.
class OfflineSession : public MediaSessionAccess {
 public:
  std::optional<QString> currentAccountId() const override { return std::nullopt; }
  // Without a co_await or co_return this is an ordinary function, so it throws at the call and not
  // when the task is awaited.
  QCoro::Task<kit::JsonObject> runAuthorized(MediaSend) override {
    std::rethrow_exception(sync::SyncSignedOutException::instance());
  }
  QCoro::Task<QString> deviceId() override { co_return QString(); }
};

// The content id names the item's files in the spool, and the two images are what a read gives
// back. The other fields do not affect these tests.
PreparedItem spoolItem(const QString& contentId, std::optional<QByteArray> thumbnail,
                       std::optional<QByteArray> preview) {
  return PreparedItem{{},
                      {},
                      {},
                      ContentDescriptor(contentId, {10, QStringLiteral("image/jpeg"), contentId}),
                      std::move(thumbnail),
                      std::move(preview),
                      {}};
}

// An engine whose spool lies under `cache` (its cache folder).
struct SpoolRig {
  // The body runs after all members are built, so the cache folder changes once the engine already
  // exists. This works because the engine resolves its spool folder when asked and not in its
  // constructor.
  explicit SpoolRig(const QString& cache) {
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    // The sink captures `this`, so the rig must stay at one address for as long as the sink is
    // installed.
    previousSink = core::setLogSink([this](const QString& line) { logged << line; });
  }
  // A destructor's body runs before the members go, so the sink is replaced while `logged` still
  // exists.
  ~SpoolRig() { core::setLogSink(previousSink); }

  QStringList logged;
  core::LogSink previousSink;
  // Declared before the database, so the temporary data folder is built first and removed last.
  // The members below follow the same rule, since later ones hold references to earlier ones.
  database::testing::TempDataHome home;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  engine::ChannelRegistry registry;
  ContentHasher hasher{&registry};
  core::ManualClock clock;
  sync::HybridLogicalClock hlc{clock};
  backup::testing::NoDeltaFiles deltas;
  OfflineSession session;
  cloud::SyncHttpClient http{"https://127.0.0.1:9"};
  MediaApi api{http, session, hlc, clock, deltas};
  UploadByteCounter counter;
  ObjectTransferClient transfer{counter};
  backup::testing::FakeBackupLibrary library{QDir::tempPath()};
  BackupEngine engine{store, api, hasher, transfer, library, clock};
};

class SpoolTest : public ::testing::Test {
 protected:
  // QDir::System is needed to list pipes as well as regular files; without it the pipe of the kill
  // test would go unseen.
  QStringList filesIn(const QString& path) const {
    return QDir(path).entryList(QDir::Files | QDir::System, QDir::Name);
  }
  // Creates missing parent folders first. ASSERT_TRUE needs a void function, and a failure leaves
  // this helper but not the calling test.
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Must precede `rig`, whose initializer reads its path.
  QTemporaryDir cache;
  SpoolRig rig{cache.path()};
};

TEST_F(SpoolTest, LivesUnderTheCacheFolder) {
  const QString root = rig.engine.spoolRoot();
  EXPECT_TRUE(root.startsWith(cache.path()));
  EXPECT_TRUE(root.endsWith("/backup/spool"));
  EXPECT_EQ(rig.engine.spoolFolder(kBatch), root + "/" + kBatch);
}

TEST_F(SpoolTest, WritesEachItemsFilesAndReadsThemBack) {
  const QString root = rig.engine.spoolRoot();
  const QString batchFolder = root + "/" + kBatch;
  await(rig.engine.writeSpool(kBatch, {spoolItem(kA, QByteArray("thumb"), QByteArray("preview")),
                                       spoolItem(kB, std::nullopt, std::nullopt)}));
  // Item A gives a thumbnail (.t), a preview (.s) and a marker (.ok). Item B has no images and
  // still gets its marker.
  EXPECT_EQ(filesIn(batchFolder), (QStringList{kA + ".ok", kA + ".s", kA + ".t", kB + ".ok"}));
  EXPECT_EQ(await(rig.engine.readSpool(kBatch, kA)),
            (SpooledItem{QByteArray("thumb"), QByteArray("preview")}));
  // A marker with no images reads as an empty item, which differs from the nullopt of an id that
  // was never spooled. The first means "done, nothing to send", the second "render it again".
  EXPECT_EQ(await(rig.engine.readSpool(kBatch, kB)), (SpooledItem{}));
  EXPECT_EQ(await(rig.engine.readSpool(kBatch, QString(64, u'c'))), std::nullopt);
  EXPECT_TRUE(rig.logged.isEmpty()) << rig.logged.join('\n').toStdString();

  // Without its marker an item reads as nothing, whatever else is there; without its preview
  // it reads as the thumbnail alone.
  QFile::remove(batchFolder + "/" + kA + ".ok");
  EXPECT_EQ(await(rig.engine.readSpool(kBatch, kA)), std::nullopt);
  // An empty marker is enough: its presence counts, not its content.
  writeFile(batchFolder + "/" + kA + ".ok", {});
  QFile::remove(batchFolder + "/" + kA + ".s");
  EXPECT_EQ(await(rig.engine.readSpool(kBatch, kA)),
            (SpooledItem{QByteArray("thumb"), std::nullopt}));

  await(rig.engine.removeSpoolFolder(kBatch));
  EXPECT_FALSE(QFileInfo::exists(batchFolder));
  await(rig.engine.removeSpoolFolder(kBatch));  // none left: nothing to do, nothing to say
  writeFile(root + "/other/x.ok", {});
  // Removes the root with all that lies under it, including a folder that belongs to no batch of
  // this test.
  await(rig.engine.clearSpool());
  EXPECT_FALSE(QFileInfo::exists(root));
  EXPECT_TRUE(rig.logged.isEmpty()) << rig.logged.join('\n').toStdString();
}

TEST_F(SpoolTest, BatchIdsThatAreNoFolderNameTouchNothing) {
  const QString root = rig.engine.spoolRoot();
  // Sits directly in the root, so an empty id taken as the root itself would delete it and be
  // noticed.
  writeFile(root + "/keep.ok", {});
  const QString above = QFileInfo(root).path();
  // A separator, the parent folder, an empty id and 129 characters, one over the limit tested
  // below.
  for (const QString& id :
       {QStringLiteral("a/b"), QStringLiteral(".."), QString(), QString(129, u'x')}) {
    SCOPED_TRACE(id.toStdString());
    // The path function throws, while the three operations below catch the same error and log it,
    // each with its own message.
    EXPECT_THROW(rig.engine.spoolFolder(id), MediaArgumentError);
    rig.logged.clear();
    await(rig.engine.writeSpool(id, {spoolItem(kA, QByteArray("t"), std::nullopt)}));
    EXPECT_EQ(await(rig.engine.readSpool(id, kA)), std::nullopt);
    await(rig.engine.removeSpoolFolder(id));
    EXPECT_EQ(rig.logged, (QStringList{"backup: o spool não gravou: MediaArgumentError",
                                       "backup: o spool não leu: MediaArgumentError",
                                       "backup: o spool não saiu: MediaArgumentError"}));
    EXPECT_TRUE(QFileInfo::exists(root + "/keep.ok"));
    // The level above is checked because ".." would resolve to it.
    EXPECT_EQ(QDir(above).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"spool"});
    EXPECT_EQ(filesIn(root), QStringList{"keep.ok"});
  }
  EXPECT_TRUE(rig.engine.spoolFolder(QString(128, u'x')).endsWith(QString(128, u'x')));
  EXPECT_TRUE(rig.engine.spoolFolder("A-z_9").endsWith("/A-z_9"));
}

TEST_F(SpoolTest, FailuresAreLoggedAndAnswerNothing) {
  const QString root = rig.engine.spoolRoot();
  // A file where the batch folder should be: nothing can be written.
  writeFile(root + "/" + kBatch, "in the way");
  await(rig.engine.writeSpool(kBatch, {spoolItem(kA, QByteArray("t"), std::nullopt)}));
  EXPECT_EQ(rig.logged, QStringList{"backup: o spool não gravou: SpoolFileError"});
  QFile::remove(root + "/" + kBatch);

  // A marker whose thumbnail cannot be read.
  rig.logged.clear();
  writeFile(root + "/" + kBatch + "/" + kA + ".ok", {});
  // A folder with the thumbnail's name exists but cannot be read as a file. That is a failure to
  // log, unlike an absent image, which reads silently as nullopt.
  QDir().mkpath(root + "/" + kBatch + "/" + kA + ".t");
  EXPECT_EQ(await(rig.engine.readSpool(kBatch, kA)), std::nullopt);
  EXPECT_EQ(rig.logged, QStringList{"backup: o spool não leu: SpoolFileError"});

  // A folder that cannot be emptied.
  rig.logged.clear();
  // Mode 0500 allows listing and entering but not deleting entries. Root ignores such modes, hence
  // the condition on the log check; the mode is put back so the temporary folder can be cleaned
  // up.
  ASSERT_EQ(::chmod(QFile::encodeName(root + "/" + kBatch).constData(), 0500), 0);
  await(rig.engine.removeSpoolFolder(kBatch));
  ::chmod(QFile::encodeName(root + "/" + kBatch).constData(), 0700);
  if (::geteuid() != 0) {
    EXPECT_EQ(rig.logged, QStringList{"backup: o spool não saiu: SpoolFileError"});
  }
}

// The child's side of the kill test: spools one item whose preview file is a pipe nobody reads,
// so it stops after the thumbnail, before the marker.
TEST(SpoolKillChild, WritesUntilStuck) {
  // In a normal run the variable is unset and this test is skipped. KilledWriter sets it for the
  // child alone.
  if (qEnvironmentVariableIsEmpty(kChildCache)) GTEST_SKIP() << "run by KilledWriter";
  SpoolRig rig(qEnvironmentVariable(kChildCache));
  // Opening a pipe for writing blocks until someone opens it for reading, so the call is not
  // expected to return.
  await(rig.engine.writeSpool(kBatch, {spoolItem(kA, QByteArray(100'000, 't'), QByteArray("s"))}));
  std::printf("finished\n");
}

TEST_F(SpoolTest, AWriterKilledBeforeTheMarkerLeavesNothingToRead) {
  const QString root = rig.engine.spoolRoot();
  const QString batchFolder = root + "/" + kBatch;
  ASSERT_TRUE(QDir().mkpath(batchFolder));
  // The pipe has to exist before the child starts, or the child would create an ordinary preview
  // file and run to the end.
  ASSERT_EQ(::mkfifo(QFile::encodeName(batchFolder + "/" + kA + ".s").constData(), 0600), 0);

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildCache, cache.path());
  child.setProcessEnvironment(env);
  // Runs this same test program again, filtered down to the child's test.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=SpoolKillChild.WritesUntilStuck"});
  ASSERT_TRUE(child.waitForStarted(60'000));
  // Bounds against a hung child only; nothing here measures speed.
  const QDeadlineTimer deadline(120'000);
  const QString thumbnail = batchFolder + "/" + kA + ".t";
  // Waits for the full 100,000 bytes, as a file that merely exists could still be half written. A
  // new QFileInfo on each pass avoids a cached size.
  while (QFileInfo(thumbnail).size() < 100'000 && !deadline.hasExpired() &&
         child.state() == QProcess::Running) {
    QThread::msleep(20);
  }
  ASSERT_EQ(QFileInfo(thumbnail).size(), 100'000);
  // Still running means that the child is stuck at the pipe. Had it finished, the kill would show
  // nothing.
  ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
  child.kill();  // SIGKILL
  child.waitForFinished(60'000);
  // The pipe belongs to the test's setup, not to what the crash left, and it would show up in the
  // listing below.
  QFile::remove(batchFolder + "/" + kA + ".s");

  // What the crash left: the thumbnail, no marker; a resumed batch renders the item anew.
  EXPECT_EQ(filesIn(batchFolder), QStringList{kA + ".t"});
  EXPECT_EQ(await(rig.engine.readSpool(kBatch, kA)), std::nullopt);
}

}  // namespace
