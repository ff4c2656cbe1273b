// The status hub's computation over a queue of 1,000,000 rows and a catalog of 200,000 records,
// next to one "GROUP BY state" over the same table on the same worker. Prints the median of
// each, their ratio (the aim is 3 or less) and the longest stretch of work one event took on
// the main thread (the aim is under 16 ms).
//
// Usage: backup_status_bench [rows (default 1000000)] [records (default 200000)] [rounds]

#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_status_hub.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "bench/support/bench_support.h"

#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace vellora;

namespace {

// Takes a copy, so sorting leaves the caller's order alone. An even count yields the upper middle
// value: 10, 20, 30, 40 gives 30. The list must not be empty.
qint64 statusBenchMedian(std::vector<qint64> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp harness(argc, argv);
  const qint64 rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1'000'000;
  const int records = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200'000;
  // Unreadable text parses as 0, so the floor of one round also keeps the median from indexing an
  // empty list.
  const int rounds = std::max(1, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5);

  database::CatalogDatabase db;
  database::CatalogStore store(db);
  // Row i takes slot i % 8. "done" fills three slots, so of 1,000,000 rows 375,000 are done and
  // each other state gets 125,000. The INSERT below relies on slot 4 being "sending" and slot 5
  // "excluded".
  static const char* const kStates[] = {"waiting", "done", "done", "done", "sending",
                                        "excluded", "failed", "tooLarge"};
  bench::await(db.transaction([rows](database::Session& s) {
    for (qint64 i = 0; i < rows; ++i) {
      // Only excluded rows carry a reason and only sending rows have bytes sent. Row 12 is sending
      // with 1,000,000 of 3,000,012 bytes; row 13 is excluded with reason "videos".
      s.execute(
          "INSERT INTO backup_queue_model (asset_id, kind, state, reason, priority, bytes, "
          "bytes_sent, attempts, updated_at) VALUES (?, 'photo', ?, ?, ?, ?, ?, 0, 0)",
          {QStringLiteral("f:%1").arg(i), QString::fromLatin1(kStates[i % 8]),
           i % 8 == 5 ? database::DbValue(QStringLiteral("videos")) : database::DbValue(),
           i, qint64(3'000'000 + i % 1000), qint64(i % 8 == 4 ? 1'000'000 : 0)});
    }
  }));

  QMap<QString, database::CatalogMediaEntry> media;
  for (int i = 0; i < records; ++i) {
    database::CatalogMediaEntry entry;
    // Zero-padded to 64 hex digits, so ids have a fixed length and sort in numeric order: 255
    // becomes 62 zeros followed by "ff".
    entry.contentId = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    database::CatalogMedia record;
    record.size = 3'000'000 + i;
    // One record in twenty is in the trash, 10,000 of the default 200,000.
    if (i % 20 == 0) record.trashedAt = 1'700'000'000'000;
    entry.media = record;
    media.insert(entry.contentId, entry);
  }
  const backup::CatalogSnapshot snapshot = backup::CatalogSnapshot::of(media, {}, {});

  // Declared before the preferences so that it is destroyed after them; its destructor deletes the
  // directory holding their file.
  QTemporaryDir folder;
  shell::PreferenceStore preferences(
      std::make_shared<shell::PreferencesFile>(folder.filePath("preferences.json")));
  core::RealClock clock;
  kit::QtTimerScheduler timers(clock);
  backup::BackupSettingsStore settings(preferences, clock);
  backup::BackupStatusSources sources;
  sources.boundAccount = [] { return std::optional<QString>(QStringLiteral("acc")); };
  sources.hasSession = [] { return true; };
  // Captures by reference but returns a copy of the snapshot object. The snapshot is declared
  // before the hub and so outlives it.
  sources.snapshot = [&snapshot] { return snapshot; };
  backup::BackupStatusHub hub(sources, settings, store, timers);

  std::vector<qint64> computeTimes;
  std::vector<qint64> groupTimes;
  qint64 pending = 0;
  bench::BenchApp::app().timeEvents = true;
  for (int round = 0; round < rounds; ++round) {
    // Both measurements alternate within a round, so a slow spell of the machine tends to hit
    // both. The cast drops fractions: 12.9 ms is stored as 12.
    computeTimes.push_back(qint64(bench::msOf([&] {
      pending = bench::await(hub.compute()).pendingCount;
    })));
    groupTimes.push_back(qint64(bench::msOf([&] {
      bench::await(db.run([](database::Session& s) {
        return s.select("SELECT state, COUNT(*) FROM backup_queue_model GROUP BY state").size();
      }));
    })));
  }
  bench::BenchApp::app().timeEvents = false;
  const qint64 compute = statusBenchMedian(computeTimes);
  // A median below one millisecond has been cut to 0, and the floor of 1 keeps the ratio's divisor
  // from being zero.
  const qint64 group = std::max<qint64>(1, statusBenchMedian(groupTimes));
  std::printf("rows %lld, records %d, pending %lld\n", static_cast<long long>(rows), records,
              static_cast<long long>(pending));
  std::printf("compute median %lld ms, GROUP BY median %lld ms, ratio %.2f\n",
              static_cast<long long>(compute), static_cast<long long>(group),
              double(compute) / double(group));
  // This is the maximum over all rounds, and it covers the GROUP BY awaits as well as the hub's
  // computation, since timing stays on for the whole loop.
  std::printf("longest main-thread event %.1f ms\n", bench::BenchApp::app().longestEventMs);
  return 0;
}
