// Encodes and decodes one base shard of catalog media entries (62,500 by default: a
// million-item base over sixteen shards) and, on the same JSON in the same run, times
// `gzip -6` and `gzip -d` plus one parse by the app's JSON parser. Ours and the tool's run back
// to back, round after round, so a loaded machine slows both alike; prints the median of each and
// the ratios encode / (gzip -6) and decode / (gzip -d + parse); the aim is 1.5 or less.
//
// Usage: backup_delta_file_bench [entries] [rounds (default 5)]

#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/catalog/delta_file.h"
#include "app/database/json_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vellora;
using namespace vellora::backup;

namespace {

qint64 timeOf(const std::function<void()>& run) {
  QElapsedTimer timer;
  timer.start();
  run();
  return timer.elapsed();
}

qint64 medianOf(std::vector<qint64> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

QByteArray throughGzip(const QStringList& args, const QByteArray& input) {
  QProcess gzip;
  gzip.start(QStringLiteral("gzip"), args);
  gzip.write(input);
  gzip.closeWriteChannel();
  gzip.waitForFinished(-1);
  return gzip.readAllStandardOutput();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 62'500;
  std::vector<database::CatalogEntry> entries;
  entries.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    CatalogMedia media;
    media.takenAt = 1'600'000'000'000 + qint64(i) * 1000;
    media.tzOffsetMin = 60;
    media.width = 4032;
    media.height = 3024;
    media.mime = QStringLiteral("image/jpeg");
    media.name = QStringLiteral("IMG_%1.JPG").arg(i);
    media.size = 3'000'000 + i;
    media.thumb = 20'000;
    media.screen = 200'000;
    const QString id = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    entries.push_back({database::CatalogOp::put, QStringLiteral("media"), id,
                       QStringLiteral("1700000000000-%1-dev").arg(i, 4, 10, QLatin1Char('0')),
                       catalogMediaToJson(media), std::nullopt, std::nullopt});
  }
  const DeltaFile file = DeltaFile::of(entries, QStringLiteral("dev"), 1'700'000'000'000);
  const int rounds = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);
  QByteArray gzip = file.encode();
  const QByteArray json = throughGzip({"-d", "-c"}, gzip);
  std::vector<qint64> encodeTimes, gzipTimes, decodeTimes, gunzipParseTimes;
  for (int round = 0; round < rounds; ++round) {
    encodeTimes.push_back(timeOf([&] { gzip = file.encode(); }));
    gzipTimes.push_back(timeOf([&] { throughGzip({"-6", "-c"}, json); }));
    decodeTimes.push_back(timeOf([&] { DeltaFile::decode(gzip); }));
    gunzipParseTimes.push_back(timeOf([&] {
      const QByteArray text = throughGzip({"-d", "-c"}, gzip);
      database::parseJson(QString::fromUtf8(text));
    }));
  }
  const qint64 encodeMs = medianOf(encodeTimes);
  const qint64 gzipMs = medianOf(gzipTimes);
  const qint64 decodeMs = medianOf(decodeTimes);
  const qint64 gunzipParseMs = medianOf(gunzipParseTimes);
  std::printf("entries %d, json %lld bytes, gzip %lld bytes\n", count, qlonglong(json.size()),
              qlonglong(gzip.size()));
  std::printf("encode %lld ms, gzip -6 %lld ms, ratio %.2f\n", qlonglong(encodeMs),
              qlonglong(gzipMs), double(encodeMs) / double(std::max<qint64>(1, gzipMs)));
  std::printf("decode %lld ms, gzip -d + parse %lld ms, ratio %.2f\n", qlonglong(decodeMs),
              qlonglong(gunzipParseMs),
              double(decodeMs) / double(std::max<qint64>(1, gunzipParseMs)));
  return 0;
}
