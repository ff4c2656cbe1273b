// ObjectTransferClient against s3rver behind the fake cloud's storage gate, over HTTPS with the
// test CA: presigned URLs signed here, storage faults from the fake's control interface.

#include "app/backup/transfer/object_transfer_client.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"
#include "tools/fakecloud/storage_signer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

using namespace vellora;
using namespace vellora::backup;
using vellora::testing::await;

namespace {

// Each test has its own account, folder, counter and client. Object keys begin with the account's
// id and faults are set for that account, which keeps the tests apart although they share one
// bucket.
class ObjectTransferTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // The base's fatal failure doesn't end this method by itself, and `control` and `peers` are
    // needed next.
    if (HasFatalFailure()) return;
    account = control->createAccount().value("id").toString();
    ASSERT_TRUE(folder.isValid());
    client.emplace(counter, QSslCertificate::fromPath(peers.caFile));
  }

  fakecloud::StorageConfig storage() const {
    fakecloud::StorageConfig config;
    config.endpoint = QUrl(peers.s3);
    config.bucket = "vellora-test";
    config.accessKey = "S3RVER";
    config.secretKey = "S3RVER";
    return config;
  }
  // The method is part of what is signed, so a URL made for GET can't be used for PUT. It is valid
  // for 600 seconds from now.
  QUrl signedUrl(const QByteArray& method, const QString& name) const {
    return fakecloud::presignUrl(storage(), method, account + "/" + name,
                                 QDateTime::currentMSecsSinceEpoch(), 600);
  }
  MediaPut putTarget(const QString& name, MediaHeaders headers = {}) const {
    headers.insert("Content-Type", "application/octet-stream");
    return MediaPut{signedUrl("PUT", name), headers};
  }
  // The check is an EXPECT because ASSERT needs a function returning void. The file is flushed and
  // closed when `file` goes out of scope, so the caller can read the full contents by the returned
  // path.
  QString writeFile(const QString& name, const QByteArray& bytes) const {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // The fixed seed gives the same bytes in each run, and their irregular pattern makes a range
  // read from a wrong offset show up in a comparison. The array starts uninitialised, and the loop
  // fills each byte.
  static QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(generator.generate());
    return bytes;
  }
  void fault(QJsonObject fault) {
    fault.insert("route", "STORAGE PUT");
    control->addFault(account, fault);
  }
  // Turns a transfer's failure into its reason so that tests can compare it. An HTTP error status
  // is a normal result and gives "none"; an exception of another type passes through and fails the
  // test.
  template <typename T>
  static QString failureOf(QCoro::Task<T>&& task) {
    try {
      await(std::move(task));
    } catch (const TransferNetworkException& e) {
      return e.reason();
    }
    return QStringLiteral("none");
  }

  QString account;
  QTemporaryDir folder;
  UploadByteCounter counter;
  // Declared last and so destroyed first, while the counter it was given still exists.
  std::optional<ObjectTransferClient> client;
};

TEST_F(ObjectTransferTest, FileRangeStreamsUpCountedAndReadsBackEqual) {
  const QByteArray bytes = randomBytes(300'000);
  const QString path = writeFile("f.bin", bytes);
  // A wrong length among the target's headers is not the one sent.
  const PutResult put = await(
      client->putFile(putTarget("o/range", {{"content-length", "999"}}), path, 1000, 100'000));
  EXPECT_EQ(put.status, 200);
  EXPECT_TRUE(put.body.isEmpty());
  ASSERT_TRUE(put.etag.has_value());
  EXPECT_FALSE(put.etag->isEmpty());
  // The counter holds the bytes of the range, not the 300,000 of the file.
  EXPECT_EQ(counter.total(), 100'000);

  const GetResult got = await(client->get(signedUrl("GET", "o/range"), {}));
  EXPECT_EQ(got.status, 200);
  // Offset 1000 and length 100,000: bytes 1000 to 100,999 of the file.
  EXPECT_EQ(got.body, bytes.mid(1000, 100'000));

  // The rest of the file from an offset, and bytes held in memory (not counted).
  EXPECT_EQ(await(client->putFile(putTarget("o/tail"), path, 250'000)).status, 200);
  EXPECT_EQ(await(client->get(signedUrl("GET", "o/tail"), {})).body, bytes.mid(250'000));
  EXPECT_EQ(await(client->putBytes(putTarget("t/x"), "thumbnail bytes")).status, 200);
  EXPECT_EQ(await(client->get(signedUrl("GET", "t/x"), {})).body, "thumbnail bytes");
  // 100,000 of the range plus the 50,000 from offset 250,000 to the end; the 15 thumbnail bytes
  // are left out.
  EXPECT_EQ(counter.total(), 150'000);

  // A missing object is an answer with status 404, not an exception, and the store's error text is
  // not passed on as a body.
  const GetResult missing = await(client->get(signedUrl("GET", "o/none"), {}));
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.body.isEmpty());
}

TEST_F(ObjectTransferTest, GetHoldsAtMost64MiBAndLargerObjectsDownloadToAFile) {
  // One byte over the limit, 67,108,865 in all, is the smallest object that `get` must refuse.
  const QByteArray bytes = randomBytes(ObjectTransferClient::kMaxGetBytes + 1);
  const QString path = writeFile("big.bin", bytes);
  ASSERT_EQ(await(client->putFile(putTarget("o/big"), path)).status, 200);
  EXPECT_EQ(failureOf(client->get(signedUrl("GET", "o/big"), {})), "too_large");

  std::vector<double> progress;
  const QString copy = folder.filePath("copy.bin");
  // The same object goes through here because the data is written to a file and not held in
  // memory.
  EXPECT_EQ(await(client->downloadToFile(signedUrl("GET", "o/big"), {}, copy,
                                         [&](double p) { progress.push_back(p); })),
            200);
  QFile written(copy);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll() == bytes);
  // Asserted, because `front()` and `back()` on an empty vector are undefined.
  ASSERT_FALSE(progress.empty());
  // Equal neighbours are allowed: progress may stand still but not go back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GE(progress.front(), 0.0);
  // The last report is exactly 1.0, so a caller can take it as the end.
  EXPECT_EQ(progress.back(), 1.0);

  // Another status drains the answer and writes nothing.
  const QString none = folder.filePath("none.bin");
  EXPECT_EQ(await(client->downloadToFile(signedUrl("GET", "o/none"), {}, none, {})), 404);
  EXPECT_FALSE(QFile::exists(none));
  // A destination that cannot be written.
  EXPECT_EQ(failureOf(client->downloadToFile(signedUrl("GET", "o/big"), {},
                                             folder.filePath("no/such/folder/x"), {})),
            "file");
}

TEST_F(ObjectTransferTest, ABoundGivenByTheCallerStopsALongerBody) {
  ASSERT_EQ(await(client->putBytes(putTarget("o/kilo"), QByteArray(1000, 'k'))).status, 200);
  const QString copy = folder.filePath("kilo.bin");
  struct Case {
    qint64 bound;
    bool fits;
  };
  // The bound is inclusive: 1000 bytes pass a bound of 1000 and fail one of 999. The refused case
  // has to run first, since it expects that `copy` doesn't exist and the other case creates it.
  for (const Case& c : {Case{999, false}, Case{1000, true}}) {
    SCOPED_TRACE(c.bound);
    if (c.fits) {
      EXPECT_EQ(await(client->get(signedUrl("GET", "o/kilo"), {}, c.bound)).body.size(), 1000);
      EXPECT_EQ(await(client->downloadToFile(signedUrl("GET", "o/kilo"), {}, copy, {}, c.bound)),
                200);
      EXPECT_EQ(QFile(copy).size(), 1000);
    } else {
      EXPECT_EQ(failureOf(client->get(signedUrl("GET", "o/kilo"), {}, c.bound)), "too_large");
      EXPECT_EQ(
          failureOf(client->downloadToFile(signedUrl("GET", "o/kilo"), {}, copy, {}, c.bound)),
          "too_large");
      EXPECT_FALSE(QFile::exists(copy));  // refused on its announced length, before any write
    }
  }
}

TEST_F(ObjectTransferTest, FailuresByReason) {
  const QString path = writeFile("small.bin", "twelve bytes");
  EXPECT_EQ(failureOf(client->putFile(putTarget("o/a"), folder.filePath("gone.bin"))), "file");
  // From offset 4 the 12-byte file has only 8 bytes left, so a range of 100 can't be filled. That
  // counts as a failure of the file, not of the network.
  EXPECT_EQ(failureOf(client->putFile(putTarget("o/a"), path, 4, 100)), "file");

  // Nothing listens on a port just closed.
  EXPECT_EQ(failureOf(client->putBytes(MediaPut{QUrl("https://127.0.0.1:9/x"), {}}, "x")),
            "socket");
  // A store whose certificate the client does not trust.
  UploadByteCounter otherCounter;
  // Without a certificate argument the test CA is unknown to this client, so the handshake fails
  // before any request is sent.
  ObjectTransferClient systemCas(otherCounter);
  EXPECT_EQ(failureOf(systemCas.putBytes(putTarget("o/a"), "x")), "tls");

  // A held answer past the limit.
  ObjectTransferClient impatient(otherCounter, QSslCertificate::fromPath(peers.caFile),
                                 {std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
  // The store now holds its answer, and the limits of 300 ms end the call soon with "timeout".
  fault({{"action", "stall"}});
  EXPECT_EQ(failureOf(impatient.putFile(putTarget("o/a"), path)), "timeout");
}

TEST_F(ObjectTransferTest, ResetFailsTransfersInFlightAtOnceAndTheNextOneGoes) {
  const QString path = writeFile("small.bin", "twelve bytes");
  // The fault is used up by the held request: the later PUT on the same route gets its 200.
  fault({{"action", "stall"}});
  // The task starts running when it is created, so the request is under way before anything awaits
  // it. The timer below fires while `failureOf` turns the event loop.
  auto held = client->putFile(putTarget("o/held"), path);
  // Reset as soon as the store has the request.
  QTimer::singleShot(200, [this] { client->reset(); });
  // A reset has its own reason, "client", which sets it apart from a timeout or a broken
  // connection.
  EXPECT_EQ(failureOf(std::move(held)), "client");
  // The client stays usable after a reset; the next run begins with this call.
  await(client->prepareRun());
  EXPECT_EQ(await(client->putFile(putTarget("o/after"), path)).status, 200);
}

TEST_F(ObjectTransferTest, RedirectsAreAnswersNeverFollowed) {
  // The fake cloud offers an address that records what reaches it, kept by account.
  const QJsonObject info = http->send("GET", QUrl(peers.control + "/control/info")).json();
  const QString elsewhere = info.value("redirect_target").toString() + "/" + account + "/r";
  // 307 asks for the same method and body again, so a client that followed it would send the
  // signed bytes and headers to another place.
  fault({{"status", 307}, {"headers", QJsonObject{{"Location", elsewhere}}}, {"body", "moved"}});
  const PutResult put = await(
      client->putBytes(putTarget("o/r", {{"x-amz-checksum-sha256", "c2lnbmVk"}}), "signed bytes"));
  // The redirect comes back to the caller as a plain status.
  EXPECT_EQ(put.status, 307);
  const vellora::testing::HttpResult reached =
      http->send("GET", QUrl(peers.control + "/control/accounts/" + account + "/redirects"));
  // The status alone wouldn't prove that nothing was sent on; the empty record at the target does.
  EXPECT_TRUE(reached.json().value("requests").toArray().isEmpty()) << reached.body.toStdString();
}

}  // namespace
