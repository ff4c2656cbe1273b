// A catalog base of N media entries on the fake cloud's s3rver: device A compacts its snapshot
// into the sixteen shards, device B refreshes from them into an empty mirror. Each is printed
// next to what plain tools do with the same sixteen files, in the same run:
// - compaction next to `gzip -6` of the shards' JSON plus a plain upload of the sixteen gzip
//   files (s3cmd put when it is installed, else curl with presigned PUT URLs);
// - refresh next to `gzip -d` of the shards, one JSON parse of them and applyCloudRecords of the
//   same records into an empty mirror (what database_cloud_apply_bench measures).
// The aim: each within 2x of its reference, and no stretch of UI-thread work over 16 ms.
// The figures are for 1,000,000 entries; the default of 20,000 keeps a run quick.
//
// Usage: source scripts/test-servers.sh; build/bin/backup_catalog_base_bench [entries]

#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/catalog/catalog_head.h"
#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/catalog/delta_file.h"
#include "app/backup/catalog/gzip_codec.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/cloud/api/sync_http_client.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/sync/hybrid_logical_clock.h"
#include "bench/support/bench_support.h"
#include "tests/app/backup/media_session_fixture.h"
#include "tests/support/ui_stall_probe.h"
#include "tests/tools/fakecloud/cloud_peers.h"
#include "tools/fakecloud/storage_signer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace vellora;
using backup::CatalogChangeUploader;
using database::CatalogEntry;
using database::CatalogOp;

namespace {

constexpr int kShards = backup::CompactionTarget::kShards;
const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");

QString benchStamp(qint64 n) {
  return QStringLiteral("%1-0000-%2")
      .arg(1'600'000'000'000 + n, 13, 10, QLatin1Char('0'))
      .arg(kDevice);
}

// Content ids spread over the sixteen shards as real ones are.
QString benchContentId(int n) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256).toHex());
}

std::vector<CatalogEntry> baseEntries(int count) {
  std::vector<CatalogEntry> list;
  list.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    database::CatalogMedia media;
    media.kind = i % 10 == 0 ? database::CloudMediaKind::video : database::CloudMediaKind::photo;
    media.takenAt = 1'600'000'000'000 + qint64(i) * 1000;
    media.tzOffsetMin = 60;
    media.width = 4032;
    media.height = 3024;
    if (media.kind == database::CloudMediaKind::video) media.durationMs = 12'000;
    media.mime = media.kind == database::CloudMediaKind::video ? "video/mp4" : "image/jpeg";
    media.name = QStringLiteral("IMG_%1.JPG").arg(i);
    media.size = 2'000'000 + i;
    media.thumb = 30'000;
    media.screen = 300'000;
    list.push_back({CatalogOp::put,
                    "media",
                    benchContentId(i),
                    benchStamp(i),
                    backup::catalogMediaToJson(media),
                    {},
                    {}});
  }
  return list;
}

// The app's catalog database, made in a folder of its own (one per device).
database::DatabaseConnection catalogIn(const QString& folder) {
  QDir().mkpath(folder);
  database::DatabaseConnection app = database::openCatalogConnection();
  auto spec = std::make_shared<database::DatabaseSpec>(*app.spec);
  spec->folder = [folder] { return folder; };
  return {std::move(spec), false, {}};
}

// Runs a plain tool to its end, its output dropped; the wall time in ms, or -1 on a failure.
double runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    std::fprintf(stderr, "%s failed\n", qPrintable(program));
    return -1;
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

struct SignedInDevice {
  QString token;
  QString device;
};

SignedInDevice signInDevice(testing::TestHttp& http, const testing::CloudPeers& peers,
                            const QJsonObject& account, const QString& deviceId) {
  const QJsonObject device{{"id", deviceId},
                           {"app_id", "vellora"},
                           {"platform", "macos"},
                           {"name", "Bench"},
                           {"app_version", "0.1.1"}};
  const QString token = http.json("POST", QUrl(peers.api + "/v1/auth/google"),
                                  {{"id_token", account.value("id_token")}, {"device", device}})
                            .json()
                            .value("access_token")
                            .toString();
  return {token, deviceId};
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp app(argc, argv);
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 20'000;
  const std::optional<testing::CloudPeers> peers = testing::cloudPeersFromEnvironment();
  if (!peers) {
    std::fprintf(stderr, "%s\n", qPrintable(testing::missingPeersMessage()));
    return 1;
  }
  testing::TestHttp http(*peers);
  testing::FakeCloudControl control(*peers, http);
  const QJsonObject account = control.createAccount({{"access_ttl_s", 86'400}});
  const QString accountId = account.value("id").toString();
  const SignedInDevice deviceA = signInDevice(http, *peers, account, kDevice);
  const SignedInDevice deviceB =
      signInDevice(http, *peers, control.account(accountId), QString(32, u'b'));

  const QList<QSslCertificate> ca = QSslCertificate::fromPath(peers->caFile);
  cloud::SyncHttpClient client(peers->api, ca);
  core::ManualClock wall{QDateTime::currentDateTimeUtc()};
  kit::ManualTimerScheduler timers{wall};
  backup::CatalogDeltaEncoder deltas;
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers(counter, ca);
  testing::FixtureMediaAccess accessA;
  accessA.account = accountId;
  accessA.token = deviceA.token;
  accessA.device = deviceA.device;
  testing::FixtureMediaAccess accessB;
  accessB.account = accountId;
  accessB.token = deviceB.token;
  accessB.device = deviceB.device;
  sync::HybridLogicalClock hlcA{wall};
  sync::HybridLogicalClock hlcB{wall};
  backup::MediaApi apiA(client, accessA, hlcA, wall, deltas);
  backup::MediaApi apiB(client, accessB, hlcB, wall, deltas);
  QTemporaryDir folders;
  database::CatalogDatabase dbA(catalogIn(folders.filePath("a")));
  database::CatalogDatabase dbB(catalogIn(folders.filePath("b")));
  CatalogChangeUploader a(apiA, dbA, transfers, timers);
  CatalogChangeUploader b(apiB, dbB, transfers, timers);

  // Device A: the 64 deltas that make a compaction due, then the base's entries as if its own
  // batches had carried them (nothing of them is uploaded but the base).
  bench::await(a.bind(accountId));
  for (int i = 0; i < CatalogChangeUploader::kMinDeltasToCompact; ++i) {
    bench::await(a.addEntries({{CatalogOp::put,
                                "favorite",
                                benchContentId(i),
                                benchStamp(count + i),
                                kit::JsonObject{},
                                {},
                                {}}}));
    bench::await(a.flush());
  }
  bench::await(a.applyOwnBatch(QStringLiteral("bench"), baseEntries(count)));
  bench::await(a.refresh());

  testing::UiStallProbe compactProbe;
  bool committed = false;
  const double compactMs = bench::msOf([&] { committed = bench::await(a.compactIfDue()); });
  compactProbe.stop();
  if (!committed) {
    std::fprintf(stderr, "the compaction was not committed\n");
    return 1;
  }

  // The same sixteen files, fetched plainly, as gzip and as JSON.
  fakecloud::StorageConfig admin;
  admin.endpoint = QUrl(peers->s3);
  admin.bucket = "vellora-test";
  admin.accessKey = "S3RVER";
  admin.secretKey = "S3RVER";
  const QString prefix = accountId + "/vellora/";
  QStringList gzipFiles;
  QStringList jsonFiles;
  std::vector<QByteArray> jsonTexts;
  qint64 gzipBytes = 0;
  qint64 jsonBytes = 0;
  const double downloadMs = bench::msOf([&] {
    for (int shard = 0; shard < kShards; ++shard) {
      const QString key = backup::shardObjectKey(prefix, a.state().baseId, shard);
      const testing::HttpResult got = http.send(
          "GET",
          fakecloud::presignUrl(admin, "GET", key, QDateTime::currentMSecsSinceEpoch(), 600));
      if (got.status != 200) std::fprintf(stderr, "shard %d: %d\n", shard, got.status);
      gzipFiles << folders.filePath(QStringLiteral("shard%1.json.gz").arg(shard));
      QFile gz(gzipFiles.back());
      gz.open(QIODevice::WriteOnly);
      gz.write(got.body);
      gzipBytes += got.body.size();
      jsonTexts.push_back(backup::gzipDecompress(got.body, backup::DeltaFile::kMaxInflatedBytes));
      jsonBytes += jsonTexts.back().size();
      jsonFiles << folders.filePath(QStringLiteral("shard%1.json").arg(shard));
      QFile json(jsonFiles.back());
      json.open(QIODevice::WriteOnly);
      json.write(jsonTexts.back());
    }
  });

  const double gzipMs = runTool("gzip", QStringList{"-6", "-c"} + jsonFiles);
  double uploadMs = -1;
  QString uploader;
  const QString s3cmd = QStandardPaths::findExecutable("s3cmd");
  if (!s3cmd.isEmpty()) {
    QFile config(folders.filePath("s3cfg"));
    config.open(QIODevice::WriteOnly);
    const QString host = QUrl(peers->s3).authority();
    config.write(QStringLiteral("[default]\naccess_key = S3RVER\nsecret_key = S3RVER\n"
                                "host_base = %1\nhost_bucket = %1\nuse_https = True\n"
                                "ca_certs_file = %2\nsignature_v2 = False\n")
                     .arg(host, peers->caFile)
                     .toUtf8());
    config.close();
    uploader = "s3cmd put";
    uploadMs =
        runTool(s3cmd, QStringList{"-c", config.fileName(), "--no-progress", "put"} + gzipFiles +
                           QStringList{"s3://vellora-test/" + prefix + "plain/"});
  }
  if (uploadMs < 0) {
    uploader = "curl PUT";
    // No "Expect: 100-continue": the store answers the request as a whole.
    QStringList arguments{"-s", "-f", "-H", "Expect:", "--cacert", peers->caFile};
    for (int shard = 0; shard < kShards; ++shard) {
      const QString key = prefix + QStringLiteral("plain/%1.json.gz").arg(shard);
      arguments << "-T" << gzipFiles[shard]
                << fakecloud::presignUrl(admin, "PUT", key, QDateTime::currentMSecsSinceEpoch(),
                                         600)
                       .toString(QUrl::FullyEncoded);
    }
    uploadMs = runTool("curl", arguments);
  }

  // Device B: a first refresh into an empty mirror.
  bench::await(b.bind(accountId));
  testing::UiStallProbe refreshProbe;
  const double refreshMs = bench::msOf([&] { bench::await(b.refresh()); });
  refreshProbe.stop();
  const bool equal = b.snapshot() == a.snapshot();

  const double gunzipMs = runTool("gzip", QStringList{"-d", "-c"} + gzipFiles);
  const double parseMs = bench::msOf([&] {
    for (const QByteArray& text : jsonTexts) {
      if (QJsonDocument::fromJson(text).isNull()) std::fprintf(stderr, "a shard does not parse\n");
    }
  });
  std::vector<database::CatalogMediaEntry> records(b.snapshot().media().cbegin(),
                                                   b.snapshot().media().cend());
  database::CatalogDatabase dbC(catalogIn(folders.filePath("c")));
  database::CatalogStore store(dbC);
  bench::await(dbC.run([](database::Session& s) { s.execute("DELETE FROM cloud_media_model"); }));
  const double applyMs =
      bench::msOf([&] { bench::await(store.cloud.applyCloudRecords({}, {}, records)); });

  const double compactReference = gzipMs + uploadMs;
  const double refreshReference = gunzipMs + parseMs + applyMs;
  std::printf("entries: %d media + %d marks in %d shards (%.1f MB gzip, %.1f MB JSON)\n", count,
              CatalogChangeUploader::kMinDeltasToCompact, kShards, gzipBytes / 1e6,
              jsonBytes / 1e6);
  std::printf("compaction: %.1f ms (longest UI stretch %.2f ms)\n", compactMs,
              compactProbe.longestStallMs());
  std::printf("  reference: gzip -6 %.1f ms + %s %.1f ms = %.1f ms; ratio %.2f (aim 2)\n", gzipMs,
              qPrintable(uploader), uploadMs, compactReference, compactMs / compactReference);
  std::printf("refresh into an empty mirror: %.1f ms (longest UI stretch %.2f ms, aim 16)%s\n",
              refreshMs, refreshProbe.longestStallMs(), equal ? "" : "; SNAPSHOTS DIFFER");
  std::printf(
      "  reference: gzip -d %.1f ms + one JSON parse %.1f ms + applyCloudRecords %.1f ms = %.1f "
      "ms; ratio %.2f (aim 2)\n",
      gunzipMs, parseMs, applyMs, refreshReference, refreshMs / refreshReference);
  std::printf("  (a plain download of the sixteen shards: %.1f ms, not in the reference)\n",
              downloadMs);
  return equal ? 0 : 1;
}
