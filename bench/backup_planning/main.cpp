// Queue planning's in-memory pass on a worker thread: a listing of 1,000,000 items, every one
// fingerprinted and already in the queue as the last plan left it, one in ten live in the cloud
// catalog (100,000 records). Next to it, on the same thread and the same listing, one pass that
// builds a hash map of the items by key. The two run back to back, round after round; prints
// the median of each and the ratio; the aim is 3 or less.
//
// Usage: backup_planning_bench [items (default 1000000)] [rounds (default 5)]

#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/engine/queue_planning.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace vellora;
using namespace vellora::backup;

namespace {

qint64 planBenchTimeOf(const std::function<void()>& run) {
  QElapsedTimer timer;
  timer.start();
  run();
  return timer.nsecsElapsed() / 1'000'000;
}

qint64 planBenchMedianOf(std::vector<qint64> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Content ids as SHA-256 texts are: spread over the whole range, not one long common prefix.
QString planBenchContentId(int n) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256).toHex());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int itemCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1'000'000;
  const int rounds = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);
  constexpr qint64 kTaken = 1'600'000'000'000;

  QueuePlanInputs in;
  in.now = 1'700'000'000'000;
  in.settings.enabled = true;
  std::vector<database::CatalogEntry> entries;
  std::vector<library::MediaEntry> listed;
  listed.reserve(std::size_t(itemCount));
  in.fingerprints.reserve(itemCount);
  CatalogMedia media;
  media.mime = QStringLiteral("image/jpeg");
  for (int i = 0; i < itemCount; ++i) {
    library::MediaEntry::Fields fields;
    fields.key = QStringLiteral("f:%1").arg(i, 32, 16, QLatin1Char('0'));
    fields.takenTime = QDateTime::fromMSecsSinceEpoch(kTaken + i * 1000LL);
    fields.takenAtMs = kTaken + i * 1000LL;
    fields.tzOffsetMin = 0;
    fields.width = 4000;
    fields.height = 3000;
    fields.name = QStringLiteral("IMG_%1.JPG").arg(i);
    listed.emplace_back(fields);
    const QString id = planBenchContentId(i);
    in.fingerprints.insert(fields.key, {fields.key, 0, 3'000'000, id, {}, {}, 0});
    if (i % 10 == 0) {
      media.takenAt = kTaken + i * 1000LL;
      media.width = 4000;
      media.height = 3000;
      media.size = 3'000'000;
      entries.push_back({database::CatalogOp::put,
                         QStringLiteral("media"),
                         id,
                         QStringLiteral("1"),
                         catalogMediaToJson(media),
                         {},
                         {}});
    }
  }
  in.snapshot = CatalogSnapshot().apply(entries);
  entries.clear();
  in.listing = library::LibraryIndexState(library::IndexItemList(std::move(listed)),
                                          library::MediaAccess::authorized, true);
  // The queue as the first plan wrote it: the second finds nothing to write.
  std::vector<BackupQueueItem> queue = planQueueFrom(in, {}).plan.writes;

  std::vector<qint64> ours;
  std::vector<qint64> plain;
  std::size_t writes = 0;
  qsizetype mapped = 0;
  std::thread worker([&] {
    for (int round = 0; round < rounds; ++round) {
      ours.push_back(
          planBenchTimeOf([&] { writes = planQueueFrom(in, queue).plan.writes.size(); }));
      plain.push_back(planBenchTimeOf([&] {
        QHash<QString, library::MediaEntry> byKey;
        byKey.reserve(itemCount);
        for (const library::MediaEntry& item : in.listing.items()) byKey.insert(item.key(), item);
        mapped = byKey.size();
      }));
    }
  });
  worker.join();
  const qint64 oursMs = planBenchMedianOf(ours);
  const qint64 plainMs = planBenchMedianOf(plain);
  std::printf("items %d, queue %zu, writes %zu (map of %lld)\n", itemCount, queue.size(), writes,
              qlonglong(mapped));
  std::printf("plan %lld ms, hash map pass %lld ms, ratio %.2f\n", qlonglong(oursMs),
              qlonglong(plainMs), double(oursMs) / double(std::max<qint64>(1, plainMs)));
  return 0;
}
