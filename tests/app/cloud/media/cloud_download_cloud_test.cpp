// Downloads of originals from s3rver behind the fake cloud into a real download folder of a
// real library: verified, dated, fingerprinted and listed at once, or failed without a trace.

#include "app/backup/hashing/content_hasher.h"
#include "app/cloud/media/cloud_download_service.h"
#include "app/cloud/media/cloud_downloader.h"
#include "tests/app/cloud/media/cloud_library_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vellora::testing {
namespace {

using cloud::DownloadOutcome;

// Each test gets its own download folder and temp folder. Both are declared before the service
// that uses them, so the service is destroyed first and the folders are removed after it.
class CloudDownloadTest : public CloudLibraryFixture {
 protected:
  // The order matters: the base binds the uploader to the account, the folder becomes a library
  // root, its id becomes the preference, and the index is ready before the service is built over
  // all of them.
  void SetUp() override {
    CloudLibraryFixture::SetUp();
    // A failed ASSERT in the base only leaves the base's SetUp. Without this check the lines below
    // would dereference an uploader that may never have been made.
    if (HasFatalFailure()) return;
    QDir().mkpath(downloadFolder());
    const library::AddRootResult added = await(lib.roots.addRoot(downloadFolder()));
    ASSERT_EQ(added.kind, library::AddRootResult::Kind::added);
    // The preference holds the root's id, not its path, so the root has to be added first.
    await(lib.desktopPreferences.write(shell::DesktopPreferences::kDownloadFolder, added.root->id));
    await(index.ready());
    storage.emplace(uploader->readCredentials(), *transfers, core::RealClock::instance());
    service.emplace(*uploader, *storage, *lib.service, index, lib.catalog, hasher, lib.clock,
                    tempBase.path());
  }

  QString downloadFolder() const { return files.path() + "/Downloads"; }
  // Stores the original in the cloud and records it in the catalog: its content id.
  QString cloudPhoto(const QByteArray& bytes, const QString& name,
                     std::optional<qint64> size = std::nullopt) {
    const QString id = contentIdOf(bytes);
    putObject(prefix() + "o/" + id, bytes);
    // The record's size is normally the true length. Passing another value makes the record and
    // the object disagree while the id still matches the bytes.
    addRecords({{id, photo(name, size.value_or(bytes.size()))}});
    return id;
  }
  DownloadOutcome download(const QString& id) { return await(service->downloadOne(id, {})); }
  // An empty path has to be tested first, because QDir("") means the working directory. Hidden
  // entries count too, so a leftover with a dot name is noticed.
  bool tempFolderEmpty() const {
    return service->tempFolder().isEmpty() ||
           QDir(service->tempFolder())
               .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  QTemporaryDir files;
  QTemporaryDir tempBase;
  backup::ContentHasher hasher{&lib.registry};
  std::optional<cloud::StorageDownloader> storage;
  std::optional<cloud::CloudDownloadService> service;
};

TEST_F(CloudDownloadTest, AnOriginalJoinsTheLibraryDatedFingerprintedAndListedAtOnce) {
  const QByteArray bytes = jpeg(0xff336699);
  const QString id = cloudPhoto(bytes, "IMG_0001.jpg");

  EXPECT_EQ(download(id), DownloadOutcome::downloaded());

  const QString path = downloadFolder() + "/IMG_0001.jpg";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);
  // photo() records this same takenAt, so the file carries the date of the record, milliseconds
  // included, and not the time of the download.
  EXPECT_EQ(QFileInfo(path).lastModified().toMSecsSinceEpoch(), 1'600'000'000'123);
  // Listed at once under its library key, which the fingerprint names.
  std::optional<QString> key;
  // The test does not know the library key in advance, so it finds the entry by name. No wait
  // comes before the loop: the entry must be in the index when the download returns.
  for (const library::MediaEntry& entry : index.state().items()) {
    if (entry.name() == "IMG_0001.jpg") key = entry.key();
  }
  ASSERT_TRUE(key.has_value());
  const auto fingerprint = await(lib.catalog.cloud.queryFingerprint(*key));
  ASSERT_TRUE(fingerprint.has_value());
  EXPECT_EQ(fingerprint->contentId, id);
  EXPECT_EQ(fingerprint->size, bytes.size());
  EXPECT_TRUE(tempFolderEmpty());
  // Now it is on this computer.
  clearLog();
  EXPECT_EQ(download(id), DownloadOutcome::alreadyOnDevice());
  // The log was cleared after the first download, so this counts only the second call, which must
  // not read storage.
  EXPECT_EQ(requestsOf("STORAGE GET"), 0);
}

TEST_F(CloudDownloadTest, BytesThatDoNotHashToTheIdAreDeletedAndNothingIsAdded) {
  const QByteArray bytes = jpeg(0xff00aa00);
  const QString id = contentIdOf(bytes);
  // The object is a valid JPEG of another colour under the id of the first one, so only hashing
  // the content can tell them apart.
  putObject(prefix() + "o/" + id, jpeg(0xffaa0000));
  addRecords({{id, photo("IMG_0002.jpg", bytes.size())}});

  EXPECT_EQ(download(id), DownloadOutcome::failed("download"));
  EXPECT_TRUE(logs.lines.contains("nuvem: o original baixado não bate com a identidade"));
  EXPECT_TRUE(QDir(downloadFolder()).isEmpty());
  EXPECT_TRUE(tempFolderEmpty());
  EXPECT_TRUE(await(lib.catalog.cloud.loadMediaFingerprints()).isEmpty());
}

TEST_F(CloudDownloadTest, StorageAnswersBecomeOutcomes) {
  struct Case {
    const char* name;
    int refusals;  // 403 answers before storage answers normally
    bool stored;
    DownloadOutcome outcome;
  };
  // One refusal is survived by trying again; a second one ends as a network failure. An object
  // that storage does not hold is a download failure.
  const Case cases[] = {
      {"403 once", 1, true, DownloadOutcome::downloaded()},
      {"403 twice", 2, true, DownloadOutcome::failed("network")},
      {"missing", 0, false, DownloadOutcome::failed("download")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three colours are (40, 200, 99), (80, 200, 99) and (0, 10, 99). Each case needs its own
    // content id, or a later one would find the earlier file already on the device.
    const QByteArray bytes = jpeg(qRgb(c.refusals * 40, c.stored ? 200 : 10, 99));
    const QString id = contentIdOf(bytes);
    if (c.stored) putObject(prefix() + "o/" + id, bytes);
    addRecords({{id, photo(QString::fromLatin1(c.name) + ".jpg", bytes.size())}});
    if (c.refusals > 0) {
      fault("STORAGE GET", {{"status", 403}, {"count", c.refusals}, {"s3_code", "AccessDenied"}});
    }
    EXPECT_EQ(download(id), c.outcome);
    EXPECT_TRUE(tempFolderEmpty());
    // Faults belong to the account, which all the cases share, so none may be left for the next
    // case.
    control->clearFaults(session.accountId);
  }
}

TEST_F(CloudDownloadTest, AFileOfAnotherSizeIsDownloadedWithoutAFingerprint) {
  const QByteArray bytes = jpeg(0xff123456);
  // The record claims one byte more than the object has. The hash still matches, so the file is
  // kept, but no fingerprint is written for it.
  const QString id = cloudPhoto(bytes, "IMG_0003.jpg", bytes.size() + 1);
  EXPECT_EQ(download(id), DownloadOutcome::downloaded());
  EXPECT_TRUE(QFileInfo::exists(downloadFolder() + "/IMG_0003.jpg"));
  EXPECT_TRUE(await(lib.catalog.cloud.loadMediaFingerprints()).isEmpty());
}

TEST_F(CloudDownloadTest, ANameTakenInTheFolderGetsANumberAndTheFileThereStays) {
  QFile existing(downloadFolder() + "/IMG_0004.jpg");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("mine");
  // Closing flushes the four bytes to disk before the download looks at the folder.
  existing.close();
  const QByteArray bytes = jpeg(0xff654321);
  const QString id = cloudPhoto(bytes, "IMG_0004.jpg");
  EXPECT_EQ(download(id), DownloadOutcome::downloaded());
  QFile mine(downloadFolder() + "/IMG_0004.jpg");
  ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
  EXPECT_EQ(mine.readAll(), "mine");
  // QFileInfo gives size 0 for a missing file, so this also proves that the numbered file exists.
  EXPECT_EQ(QFileInfo(downloadFolder() + "/IMG_0004 (2).jpg").size(), bytes.size());
}

TEST_F(CloudDownloadTest, RecordsOutsideTheLiveCatalogAreNotInTheCloud) {
  const QByteArray bytes = jpeg(0xff0000ff);
  const QString trashed = contentIdOf(bytes);
  // The third argument sets trashedAt, which takes the record out of the live catalog. Nothing is
  // put in storage, and the zero GETs below show that the catalog alone decides.
  addRecords({{trashed, photo("gone.jpg", bytes.size(), 1'700'000'000'000)}});
  EXPECT_EQ(download(trashed), DownloadOutcome::failed("not_in_cloud"));
  EXPECT_EQ(download(contentIdOf("unknown")), DownloadOutcome::failed("not_in_cloud"));
  EXPECT_EQ(requestsOf("STORAGE GET"), 0);
}

TEST_F(CloudDownloadTest, ABatchRunsItemByItemWithProgressAndCounts) {
  const QString first = cloudPhoto(jpeg(0xff111111), "one.jpg");
  // This id gets a record but no object, so the second cloud item of the batch fails.
  const QString second = contentIdOf("never stored");
  addRecords({{second, photo("two.jpg", 12)}});
  auto cloudEntry = [](const QString& id) {
    library::MediaEntry::Fields fields;
    fields.key = "c:" + id;
    fields.origin = library::MediaOrigin::cloud;
    fields.contentId = id;
    return library::MediaEntry(fields);
  };
  // An entry that is not from the cloud sits between the two cloud ones. It is left out of the
  // total, which is why the steps below read "/2" and not "/3".
  library::MediaEntry::Fields local;
  local.key = "f:0123456789abcdef0123456789abcdef";
  QStringList steps;
  cloud::CloudDownloader downloader(*service);
  const cloud::DownloadSummary summary = await(
      downloader.run({{cloudEntry(first), library::MediaEntry(local), cloudEntry(second)},
                      [&steps](int done, int total, double fraction) {
                        // Fractions in between depend on how the bytes arrive, so only the start
                        // and end of an item are kept.
                        if (fraction == 0.0 || fraction == 1.0) {
                          steps << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(fraction);
                        }
                      }}));
  EXPECT_EQ(summary, (cloud::DownloadSummary{1, 0, 1, false}));
  EXPECT_EQ(steps.first(), "0/2 0");
  EXPECT_TRUE(steps.contains("1/2 0"));
  // The second item failed, yet the last step is 2 of 2: a failed item counts as done and does not
  // stop the batch.
  EXPECT_EQ(steps.last(), "2/2 1");
}

}  // namespace
}  // namespace vellora::testing
