// One large original from s3rver (behind the fake cloud's storage gate) brought into the
// download folder of a real library, next to a plain streamed GET of the same object into a
// file. Prints both times (median of the rounds), the ratio download / plain (the aim is 1.3
// or less) and how far the peak resident memory rose during the download (the aim is under
// 64 MiB: the original is streamed, never held).
//
// The original is stored with one PUT through the fake's gate, which takes bodies of up to
// 128 MiB: the default size stays under that, and still well above the memory aim.
//
// Usage: source scripts/test-servers.sh; build/bin/cloud_download_bench [MiB (120)] [rounds (3)]

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/hashing/content_hasher.h"
#include "app/backup/transfer/storage_signing.h"
#include "app/cloud/media/cloud_download_service.h"
#include "app/library/library_link_cleanup.h"
#include "bench/support/bench_library.h"
#include "bench/support/bench_support.h"
#include "host/bookmarks_channel.h"
#include "host/media_channel.h"
#include "tests/app/backup/media_session_fixture.h"
#include "tests/tools/fakecloud/cloud_peers.h"
#include "tools/fakecloud/storage_signer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslCertificate>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace vellora;

namespace {

// The peak resident size so far, in KiB (VmHWM), after resetting it when asked.
qint64 peakResidentKib(bool reset) {
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
}

// `mib` MiB of bytes that do not repeat, written in pieces; their SHA-256.
QString writeOriginal(const QString& path, qint64 mib) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QByteArray piece(1 << 20, Qt::Uninitialized);
  quint64 state = 0x9e3779b97f4a7c15ULL;
  for (qint64 i = 0; i < mib; ++i) {
    auto* words = reinterpret_cast<quint64*>(piece.data());
    for (qsizetype w = 0; w < piece.size() / 8; ++w) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      words[w] = state;
    }
    hash.addData(piece);
    file.write(piece);
  }
  return QString::fromLatin1(hash.result().toHex());
}

qint64 medianOf(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp benchApp(argc, argv);
  const qint64 mib = std::max<qint64>(1, argc > 1 ? std::atoll(argv[1]) : 120);
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
  const std::optional<vellora::testing::CloudPeers> peers =
      vellora::testing::cloudPeersFromEnvironment();
  if (!peers) {
    std::fprintf(stderr, "%s\n", qPrintable(vellora::testing::missingPeersMessage()));
    return 1;
  }
  vellora::testing::TestHttp http(*peers);
  vellora::testing::FakeCloudControl control(*peers, http);
  const QJsonObject account = control.createAccount();
  const QString deviceId = "0123456789abcdef0123456789abcdef";
  const QJsonObject device{{"id", deviceId},
                           {"app_id", "vellora"},
                           {"platform", "macos"},
                           {"name", "Bench"},
                           {"app_version", "0.1.1"}};
  const QString token = http.json("POST", QUrl(peers->api + "/v1/auth/google"),
                                  {{"id_token", account.value("id_token")}, {"device", device}})
                            .json()
                            .value("access_token")
                            .toString();
  const QString accountId = account.value("id").toString();

  // The library, with the host's channels, and a download folder.
  database::LibraryIndexDatabase db;
  bench::BenchLibrary lib(db);
  host::MediaChannel hostMedia;
  host::BookmarksChannel hostBookmarks;
  lib.registry.setHandler(library::MediaBridge::kChannel,
                          [&](const engine::MethodCall& call, engine::MethodResult result) {
                            hostMedia.handle(call, result);
                          });
  lib.registry.setHandler(library::FolderBookmarks::kChannel,
                          [&](const engine::MethodCall& call, engine::MethodResult result) {
                            hostBookmarks.handle(call, result);
                          });
  const QString base = qEnvironmentVariable("XDG_DATA_HOME");
  const QString downloads = base + "/Downloads";
  QDir().mkpath(downloads);
  const library::AddRootResult added = bench::await(lib.roots.addRoot(downloads));
  if (!added.root) std::abort();
  bench::await(
      lib.desktopPreferences.write(shell::DesktopPreferences::kDownloadFolder, added.root->id));
  library::LibraryLinkCleanup cleanup(lib.catalog);
  library::LibraryIndex index(*lib.service, cleanup, lib.timers);
  bench::await(index.ready());

  // The cloud side: media client, transfers, and the uploader bound to the account.
  const QList<QSslCertificate> ca = QSslCertificate::fromPath(peers->caFile);
  cloud::SyncHttpClient client(peers->api, ca);
  vellora::testing::FixtureMediaAccess access;
  access.account = accountId;
  access.token = token;
  access.device = deviceId;
  core::RealClock& clock = core::RealClock::instance();
  sync::HybridLogicalClock hlc(clock);
  backup::CatalogDeltaEncoder deltas;
  backup::MediaApi api(client, access, hlc, clock, deltas);
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers(counter, ca);
  backup::CatalogChangeUploader uploader(api, lib.catalogDb, transfers, lib.timers);
  bench::await(uploader.bind(accountId));

  // The original, stored once.
  const QString source = base + "/original.bin";
  const QString id = writeOriginal(source, mib);
  const backup::MediaReadCredential credential =
      bench::await(uploader.readCredentials().credential());
  fakecloud::StorageConfig admin;
  admin.endpoint = QUrl(peers->s3);
  admin.bucket = credential.bucket;
  admin.accessKey = "S3RVER";
  admin.secretKey = "S3RVER";
  const QString key = backup::storageObjectKey(credential, backup::MediaObjectKind::original, id);
  const backup::PutResult put = bench::await(transfers.putFile(
      {fakecloud::presignUrl(admin, "PUT", key, QDateTime::currentMSecsSinceEpoch(), 3600), {}},
      source));
  if (put.status != 200) {
    std::fprintf(stderr, "storing the original failed: %d\n", put.status);
    return 1;
  }
  QFile::remove(source);
  database::CatalogMedia media;
  media.takenAt = QDateTime::currentMSecsSinceEpoch();
  media.mime = "image/jpeg";
  media.name = "large.jpg";
  media.size = mib << 20;
  bench::await(uploader.addEntries({{database::CatalogOp::put,
                                     "media",
                                     id,
                                     api.nextHlc(),
                                     backup::catalogMediaToJson(media),
                                     {},
                                     {}}}));

  backup::ContentHasher hasher(&lib.registry);
  cloud::StorageDownloader storage(uploader.readCredentials(), transfers, clock);
  QTemporaryDir temp;
  cloud::CloudDownloadService service(uploader, storage, *lib.service, index, lib.catalog, hasher,
                                      clock, temp.path());

  std::vector<qint64> plain;
  std::vector<qint64> downloaded;
  qint64 peakRiseKib = 0;
  const QString plainFile = base + "/plain.bin";
  const auto plainRound = [&] {
    const double plainMs = bench::msOf([&] {
      const QUrl url = backup::storageObjectUri(credential, key);
      const backup::MediaHeaders headers =
          backup::signedGetHeaders(credential.accessKeyId, clock.now(), credential.region,
                                   credential.secretAccessKey, credential.sessionToken, url);
      QFile(plainFile).open(QIODevice::WriteOnly);
      if (bench::await(transfers.downloadToFile(url, headers, plainFile, {})) != 200) std::abort();
    });
    QFile::remove(plainFile);
    plain.push_back(qint64(plainMs));
  };
  const auto downloadRound = [&] {
    const qint64 before = peakResidentKib(true);
    const double downloadMs = bench::msOf([&] {
      const cloud::DownloadOutcome outcome = bench::await(service.downloadOne(id, {}));
      if (outcome != cloud::DownloadOutcome::downloaded()) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(outcome.reason));
        std::abort();
      }
    });
    peakRiseKib = std::max(peakRiseKib, peakResidentKib(false) - before);
    downloaded.push_back(qint64(downloadMs));
    // The next round downloads it again: the file and its fingerprint go.
    for (const QString& name : QDir(downloads).entryList(QDir::Files)) {
      QFile::remove(downloads + "/" + name);
    }
    bench::await(lib.service->scanRoot(added.root->id));
    bench::await(lib.catalog.cloud.deleteFingerprints(
        bench::await(lib.catalog.cloud.loadMediaFingerprints()).keys()));
  };
  // Which goes first alternates, so that neither always meets a warmer store.
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      plainRound();
      downloadRound();
    } else {
      downloadRound();
      plainRound();
    }
  }
  const qint64 plainMs = medianOf(plain);
  const qint64 downloadMs = medianOf(downloaded);
  std::printf("original of %lld MiB, %d rounds\n", qlonglong(mib), rounds);
  std::printf("plain streamed GET: %lld ms\n", qlonglong(plainMs));
  std::printf("download into the folder: %lld ms\n", qlonglong(downloadMs));
  std::printf("ratio download / plain: %.2f (aim: 1.3 or less)\n",
              double(downloadMs) / double(std::max<qint64>(1, plainMs)));
  std::printf("peak memory rise during a download: %lld KiB (aim: under 65536)\n",
              qlonglong(peakRiseKib));
  return 0;
}
