// A screen of 60 cloud thumbnails through the cloud media cache: cold from s3rver on loopback
// (through the fake cloud's storage gate and read credential), then warm from the disk cache,
// next to 60 plain reads of the same files on the same pool. Prints the median of each (warm
// and plain run back to back, round after round), the ratio warm / plain (the aim is 1.2 or
// less) and the longest stretch the UI thread spent working (the aim is 2 ms or less).
//
// Usage: source scripts/test-servers.sh; build/bin/cloud_media_cache_bench [rounds (default 9)]

#include "app/cloud/media/cloud_media_cache.h"
#include "app/cloud/media/cloud_storage_reader.h"
#include "app/cloud/media/credential_storage_signer.h"
#include "bench/support/bench_support.h"
#include "tests/app/cloud/media/cloud_media_fakes.h"
#include "tests/support/ui_stall_probe.h"
#include "tests/tools/fakecloud/cloud_peers.h"
#include "tools/fakecloud/storage_signer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <vector>

using namespace vellora;
using namespace vellora::cloud;

namespace {

constexpr int kTiles = 60;
constexpr qsizetype kThumbnailBytes = 24 * 1024;

// Loads all tiles at once, as a screen asks for them, and waits for every one.
qint64 loadScreen(CloudMediaCache& cache, const QStringList& ids) {
  QElapsedTimer timer;
  timer.start();
  std::vector<QCoro::Task<std::optional<QByteArray>>> tiles;
  for (const QString& id : ids) tiles.push_back(cache.thumbnail(id));
  for (auto& tile : tiles) {
    if (!bench::await(std::move(tile))) std::fprintf(stderr, "a tile came back empty\n");
  }
  return timer.nsecsElapsed() / 1000;
}

qint64 readPlain(QThreadPool& pool, const QStringList& paths) {
  QElapsedTimer timer;
  timer.start();
  std::vector<QCoro::Task<QByteArray>> reads;
  for (const QString& path : paths) {
    reads.push_back(core::runIn(&pool, [path] {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      return file.readAll();
    }));
  }
  for (auto& read : reads) bench::await(std::move(read));
  return timer.nsecsElapsed() / 1000;
}

qint64 medianOf(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 9);
  const std::optional<vellora::testing::CloudPeers> peers =
      vellora::testing::cloudPeersFromEnvironment();
  if (!peers) {
    std::fprintf(stderr, "%s\n", qPrintable(vellora::testing::missingPeersMessage()));
    return 1;
  }
  vellora::testing::TestHttp http(*peers);
  vellora::testing::FakeCloudControl control(*peers, http);
  const QJsonObject account = control.createAccount();
  const QJsonObject device{{"id", "0123456789abcdef0123456789abcdef"},
                           {"app_id", "vellora"},
                           {"platform", "macos"},
                           {"name", "Bench"},
                           {"app_version", "0.1.1"}};
  const QString token = http.json("POST", QUrl(peers->api + "/v1/auth/google"),
                                  {{"id_token", account.value("id_token")}, {"device", device}})
                            .json()
                            .value("access_token")
                            .toString();
  const QJsonObject credential =
      http.bearer("POST", QUrl(peers->api + "/v1/media/vellora/read-credential"), token).json();

  fakecloud::StorageConfig admin;
  admin.endpoint = QUrl(peers->s3);
  admin.bucket = "vellora-test";
  admin.accessKey = "S3RVER";
  admin.secretKey = "S3RVER";
  QStringList ids;
  for (int i = 0; i < kTiles; ++i) {
    QByteArray bytes(kThumbnailBytes, Qt::Uninitialized);
    for (char& b : bytes) b = char(QRandomGenerator::global()->generate());
    const QString id =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString key = account.value("id").toString() + "/vellora/t/" + id;
    http.send("PUT",
              fakecloud::presignUrl(admin, "PUT", key, QDateTime::currentMSecsSinceEpoch(), 600),
              bytes);
    ids << id;
  }

  QTemporaryDir root;
  cloud::testing::FakeRecords records;
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers(counter, QSslCertificate::fromPath(peers->caFile));
  cloud::testing::FakeCredentialFetcher fetcher([&credential] { return credential; });
  backup::ReadCredentialProvider credentials(fetcher, core::RealClock::instance());
  CredentialStorageSigner signer(credentials, core::RealClock::instance());
  CloudStorageReader reader(transfers, signer);
  core::RealClock clock;
  QThreadPool workers;
  CloudMediaCacheConfig config;
  config.cacheLocation = [&root] { return root.path(); };

  vellora::testing::UiStallProbe coldProbe;
  qint64 coldUs = 0;
  {
    CloudMediaCache cache(records, reader, clock, workers, config);
    coldUs = loadScreen(cache, ids);
    bench::await(cache.writesDone());
  }
  coldProbe.stop();

  QStringList paths;
  for (const QString& id : ids) paths << root.path() + "/cloud/t/" + id;
  std::vector<qint64> warm;
  std::vector<qint64> plain;
  // The stretches of the cache's rounds and of the plain reads are kept apart: the plain reads
  // hand each file to the pool on their own and would otherwise be counted as the cache's.
  double warmStallMs = 0;
  double plainStallMs = 0;
  for (int round = 0; round < rounds; ++round) {
    vellora::testing::UiStallProbe warmProbe;
    {
      CloudMediaCache cache(records, reader, clock, workers, config);  // a fresh start each round
      warm.push_back(loadScreen(cache, ids));
    }
    warmProbe.stop();
    vellora::testing::UiStallProbe plainProbe;
    plain.push_back(readPlain(workers, paths));
    plainProbe.stop();
    warmStallMs = std::max(warmStallMs, warmProbe.longestStallMs());
    plainStallMs = std::max(plainStallMs, plainProbe.longestStallMs());
  }
  const qint64 warmUs = medianOf(warm);
  const qint64 plainUs = medianOf(plain);
  std::printf("%d thumbnails of %lld bytes, %d rounds\n", kTiles, qlonglong(kThumbnailBytes),
              rounds);
  std::printf("cold from s3rver %.2f ms (longest UI stretch %.2f ms)\n", coldUs / 1000.0,
              coldProbe.longestStallMs());
  std::printf(
      "warm from disk %.2f ms, plain reads %.2f ms, ratio %.2f (longest UI stretch %.2f ms; "
      "%.2f ms in the plain reads)\n",
      warmUs / 1000.0, plainUs / 1000.0, double(warmUs) / double(std::max<qint64>(1, plainUs)),
      warmStallMs, plainStallMs);
  return 0;
}
