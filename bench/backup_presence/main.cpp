// The presence step's walk on a worker thread: the content held here from a listing of
// 1,000,000 items and as many fingerprints, then the reconciliation over 200,000 catalog
// records (each held by this computer and another one; one in twenty deleted here). Next to
// it, on the same thread and the same inputs, a plain loop that does the same lookups and
// keeps only counts. The two run back to back, round after round; prints the median of each
// and the ratio; the aim is 2 or less.
//
// Usage: backup_presence_bench [records (default 200000)] [items (default 1000000)] [rounds]

#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/presence/presence_reconciliation.h"
#include "app/backup/presence/presence_step.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace vellora;
using namespace vellora::backup;

namespace {

qint64 benchTimeOf(const std::function<void()>& run) {
  QElapsedTimer timer;
  timer.start();
  run();
  return timer.nsecsElapsed() / 1'000'000;
}

qint64 benchMedianOf(std::vector<qint64> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

QString benchContentId(int n) {
  return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0'));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200'000;
  const int itemCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1'000'000;
  const int rounds = std::max(1, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5);
  const QString me(32, u'a');
  const QString other(32, u'b');

  std::vector<database::CatalogEntry> entries;
  entries.reserve(std::size_t(records) * 3);
  CatalogMedia media;
  media.mime = QStringLiteral("image/jpeg");
  for (int i = 0; i < records; ++i) {
    media.takenAt = 1'600'000'000'000 + i;
    media.size = 3'000'000 + i;
    const QString id = benchContentId(i);
    entries.push_back({database::CatalogOp::put,
                       QStringLiteral("media"),
                       id,
                       QStringLiteral("1"),
                       catalogMediaToJson(media),
                       {},
                       {}});
    entries.push_back({database::CatalogOp::presence,
                       QStringLiteral("media"),
                       id,
                       QStringLiteral("1"),
                       {},
                       me,
                       true});
    entries.push_back({database::CatalogOp::presence,
                       QStringLiteral("media"),
                       id,
                       QStringLiteral("1"),
                       {},
                       other,
                       true});
  }
  const CatalogSnapshot snapshot = CatalogSnapshot().apply(entries);
  entries.clear();

  // Every item hashed; the first `records` items hold the records' content, except every
  // twentieth, which was deleted here.
  QHash<QString, database::MediaFingerprint> fingerprints;
  fingerprints.reserve(itemCount);
  std::vector<library::MediaEntry> listed;
  listed.reserve(std::size_t(itemCount));
  for (int i = 0; i < itemCount; ++i) {
    if (i < records && i % 20 == 0) continue;
    library::MediaEntry::Fields fields;
    fields.key = QStringLiteral("f:%1").arg(i, 32, 16, QLatin1Char('0'));
    listed.emplace_back(fields);
    database::MediaFingerprint print;
    print.assetId = fields.key;
    print.contentId = benchContentId(i);
    fingerprints.insert(fields.key, print);
  }
  const library::IndexItemList items(std::move(listed));

  std::vector<qint64> ours;
  std::vector<qint64> plain;
  qsizetype ourEntries = 0;
  qsizetype plainCount = 0;
  std::thread worker([&] {
    for (int round = 0; round < rounds; ++round) {
      ours.push_back(benchTimeOf([&] {
        PresenceInputs in;
        in.knownDevices = QSet<QString>{me, other};
        in.snapshot = snapshot;
        in.libraryLoaded = in.accessAuthorized = true;
        in.thisDevice = me;
        in.now = 1'700'000'000'000;
        in.nextStamp = [] { return QString(); };
        in.localIds = localContentIdsOf(items, fingerprints);
        ourEntries = qsizetype(reconcilePresence(in).entries.size());
      }));
      plain.push_back(benchTimeOf([&] {
        QSet<QString> local;
        for (const library::MediaEntry& item : items) {
          const auto found = fingerprints.constFind(item.key());
          if (found != fingerprints.cend()) local.insert(found->contentId);
        }
        qsizetype count = 0;
        for (auto it = snapshot.media().cbegin(); it != snapshot.media().cend(); ++it) {
          bool claimed = false;
          for (const auto& [device, mark] : it->presence) claimed |= mark.has && device == me;
          if (claimed != local.contains(it.key())) ++count;
        }
        plainCount = count;
      }));
    }
  });
  worker.join();
  const qint64 oursMs = benchMedianOf(ours);
  const qint64 plainMs = benchMedianOf(plain);
  std::printf("records %d, items %d, entries %lld (plain count %lld)\n", records, itemCount,
              qlonglong(ourEntries), qlonglong(plainCount));
  std::printf("reconcile %lld ms, plain loop %lld ms, ratio %.2f\n", qlonglong(oursMs),
              qlonglong(plainMs), double(oursMs) / double(std::max<qint64>(1, plainMs)));
  return 0;
}
