// The in-memory index over a synthetic library (a real library.sqlite) of 10,000, 100,000
// and 1,000,000 items, each size in a fresh process:
// - the load through LibraryIndex (first page and loaded index) next to one SELECT of the
//   same rows and columns in the same order through the sqlite3 C API into plain structs,
//   in the same run, each side warmed up first (target: loaded within 1.3 x the SELECT,
//   first page under 100 ms);
// - the bytes per item: the peak resident size of the first load in the process minus the
//   process before it (target: at most 150 at a million), and what the loaded index keeps;
// - a scan of 100,000 new files landing: the rows written 500 to a transaction as the
//   scanner commits them, each batch's ids passed on as the scanner does, and the index
//   following them; the time until all are shown, the longest wait from a batch's commit
//   until it is shown (target: under 2 s), and the longest work of one event on the UI
//   thread while they land (target: under 2 ms a publish; CPU time of the thread, so that
//   waiting for a core does not count), next to the most CPU time the thread spent between
//   two ticks of a 1 ms timer (all events between them), with the CPU time of the writes,
//   which disk syncs would otherwise dominate; then the same 100,000 ids as one batch.
// Also prints what one 1,000-row page costs when its start is counted off (LIMIT ...
// OFFSET) against one read on from the page before, at a few depths.
//
// Usage: library_index_bench [items]   (no argument: the three sizes, one process each)

#include "app/core/clock.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/database/library_index_database.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/departure_recorder.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/item_rows.h"
#include "app/library/library_index.h"
#include "app/library/library_index_queries.h"
#include "app/library/library_link_cleanup.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_scanner.h"
#include "app/library/library_service.h"
#include "app/library/media_bridge.h"
#include "app/library/random_hex_id.h"
#include "app/library/scan_changes.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "bench/support/bench_library.h"
#include "bench/support/bench_support.h"
#include "engine/method_channel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace vellora;
using vellora::bench::await;

namespace {

const char* const kColumns =
    "id, folder_id, rel_path, size, modified_at, taken_at, tz_offset_min, width, height, "
    "orientation, duration_ms, mime, kind, pair_rel_path, probe_state, thumb_state, "
    "missing_since, first_seen_at";

// Ten years of pictures and some videos in four roots; a third with a zone offset, runs of
// pictures taken in the same second (bursts), one in a hundred missing.
void populate(const QString& path, int count) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* insert = nullptr;
  const std::string sql = std::string("INSERT INTO library_item_model (") + kColumns +
                          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
  std::mt19937_64 random(42);
  const qint64 start = 1'400'000'000;
  const qint64 span = 10LL * 365 * 86400;
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  qint64 burst = 0;
  for (int i = 0; i < count; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "f:%016llx%016llx", (unsigned long long)random(),
                  (unsigned long long)random());
    const QByteArray root = "root" + QByteArray::number(i % 4) + "000000000000000000000000000";
    const bool video = i % 20 == 0;
    const QByteArray rel = "20" + QByteArray::number(14 + i % 10) + "/album " +
                           QByteArray::number(i / 500 % 300) + "/" +
                           (i % 97 == 0 ? "Screenshot " : "IMG_") + QByteArray::number(i) +
                           (video ? ".MOV" : ".JPG");
    if (burst == 0 || random() % 8 != 0) burst = start + qint64(random() % span);
    const qint64 modified = burst + 3600;
    sqlite3_bind_text(insert, 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, root.constData(), int(root.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, rel.constData(), int(rel.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, 2'000'000 + i % 5'000'000);
    sqlite3_bind_int64(insert, 5, modified);
    sqlite3_bind_int64(insert, 6, burst);
    if (i % 3 == 0) {
      sqlite3_bind_int64(insert, 7, (qint64(random() % 27) - 12) * 60);
    } else {
      sqlite3_bind_null(insert, 7);
    }
    sqlite3_bind_int64(insert, 8, 4032);
    sqlite3_bind_int64(insert, 9, 3024);
    sqlite3_bind_int64(insert, 10, 1 + i % 8);
    if (video) {
      sqlite3_bind_int64(insert, 11, 1000 + i % 60'000);
    } else {
      sqlite3_bind_null(insert, 11);
    }
    sqlite3_bind_text(insert, 12, video ? "video/quicktime" : "image/jpeg", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 13, video ? "video" : "image", -1, SQLITE_STATIC);
    sqlite3_bind_null(insert, 14);
    sqlite3_bind_text(insert, 15, "done", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 16, i % 2 ? "ready" : "none", -1, SQLITE_STATIC);
    if (i % 100 == 0) {
      sqlite3_bind_int64(insert, 17, modified + 86400);
    } else {
      sqlite3_bind_null(insert, 17);
    }
    sqlite3_bind_int64(insert, 18, modified);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// The columns that the index reads of a row, and a plain struct to hold them.
const char* const kListedColumns =
    "id, folder_id, rel_path, modified_at, taken_at, tz_offset_min, width, height, orientation, "
    "duration_ms, mime, kind, missing_since";

struct PlainRow {
  std::string id;
  std::string folderId;
  std::string relPath;
  qint64 modifiedAt = 0;
  qint64 takenAt = 0;
  std::optional<qint64> tzOffsetMin;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<qint64> orientation;
  std::optional<qint64> durationMs;
  std::optional<std::string> mime;
  std::string kind;
  std::optional<qint64> missingSince;
};

std::optional<qint64> optionalColumn(sqlite3_stmt* s, int c) {
  if (sqlite3_column_type(s, c) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(s, c);
}

std::string textColumn(sqlite3_stmt* s, int c) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
          std::size_t(sqlite3_column_bytes(s, c))};
}

// One SELECT of those columns of every row in library order, into plain structs.
double rawSelect(const QString& path, int* rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  QElapsedTimer timer;
  timer.start();
  sqlite3_stmt* select = nullptr;
  const std::string sql = std::string("SELECT ") + kListedColumns +
                          " FROM library_item_model ORDER BY taken_at DESC, id DESC";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
  std::vector<PlainRow> out;
  while (sqlite3_step(select) == SQLITE_ROW) {
    PlainRow r;
    r.id = textColumn(select, 0);
    r.folderId = textColumn(select, 1);
    r.relPath = textColumn(select, 2);
    r.modifiedAt = sqlite3_column_int64(select, 3);
    r.takenAt = sqlite3_column_int64(select, 4);
    r.tzOffsetMin = optionalColumn(select, 5);
    r.width = optionalColumn(select, 6);
    r.height = optionalColumn(select, 7);
    r.orientation = optionalColumn(select, 8);
    r.durationMs = optionalColumn(select, 9);
    if (sqlite3_column_type(select, 10) != SQLITE_NULL) r.mime = textColumn(select, 10);
    r.kind = textColumn(select, 11);
    r.missingSince = optionalColumn(select, 12);
    out.push_back(std::move(r));
  }
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  sqlite3_finalize(select);
  sqlite3_close(db);
  *rows = int(out.size());
  return ms;
}

// One 1,000-row page `depth` rows down, counted off and read on from the row before.
void pageAt(const QString& path, int depth) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const auto run = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    bind(s);
    QElapsedTimer timer;
    timer.start();
    int n = 0;
    qint64 lastTaken = 0;
    QByteArray lastId;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++n;
      lastTaken = sqlite3_column_int64(s, 5);
      lastId = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return std::make_tuple(double(timer.nsecsElapsed()) / 1e6, lastTaken, lastId);
  };
  // The cursor: the last row above the page.
  auto [unused, taken, id] =
      run("SELECT * FROM library_item_model ORDER BY taken_at DESC, id DESC LIMIT 1 OFFSET ?",
          [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, depth - 1); });
  (void)unused;
  auto [offsetMs, t1, id1] =
      run("SELECT * FROM library_item_model ORDER BY taken_at DESC, id DESC LIMIT 1000 OFFSET ?",
          [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, depth); });
  auto [keysetMs, t2, id2] =
      run("SELECT * FROM library_item_model WHERE taken_at <= ?1 AND (taken_at < ?1 OR id < ?2) "
          "ORDER BY taken_at DESC, id DESC LIMIT 1000",
          [&](sqlite3_stmt* s) {
            sqlite3_bind_int64(s, 1, taken);
            sqlite3_bind_text(s, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
          });
  std::printf("  page at row %7d: counted off %8.2f ms, read on %6.2f ms%s\n", depth, offsetMs,
              keysetMs, (t1 == t2 && id1 == id2) ? "" : "  (pages differ!)");
  sqlite3_close(db);
}

// The resident and peak resident sizes of this process, in bytes.
qint64 statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size()) * 1024;
  }
  return 0;
}

// Gives freed memory back and starts the peak over from what the process holds now.
qint64 restartPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusBytes("VmRSS");
}

double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A 1 ms timer on this thread: the longest wait between two of its ticks, and the most CPU
// time this thread spent between two ticks. The first includes the time the thread waited
// for a core on a busy machine; the second is the longest stretch of work on the thread.
class StretchProbe {
 public:
  StretchProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double now = double(clock_.nsecsElapsed()) / 1e6;
      const double cpu = threadCpuMs();
      longestWait_ = std::max(longestWait_, now - last_ - 1.0);
      longestWork_ = std::max(longestWork_, cpu - lastCpu_);
      last_ = now;
      lastCpu_ = cpu;
    });
  }
  void start() {
    clock_.start();
    last_ = 0;
    lastCpu_ = threadCpuMs();
    longestWait_ = 0;
    longestWork_ = 0;
    timer_.start();
  }
  void stop() { timer_.stop(); }
  double longestWaitMs() const { return longestWait_; }
  double longestWorkMs() const { return longestWork_; }

 private:
  static double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  double last_ = 0;
  double lastCpu_ = 0;
  double longestWait_ = 0;
  double longestWork_ = 0;
};

struct IndexRun {
  double firstPageMs = 0;
  double loadedMs = 0;
  std::size_t items = 0;
  int states = 0;
};

IndexRun loadIndex(library::LibraryIndex& index) {
  IndexRun run;
  QElapsedTimer timer;
  auto listening = index.states().listen([&](const library::LibraryIndexState& s) {
    ++run.states;
    const double now = double(timer.nsecsElapsed()) / 1e6;
    if (run.states == 1) run.firstPageMs = now;
    if (s.loaded()) {
      run.loadedMs = now;
      run.items = s.items().size();
    }
  });
  timer.start();
  await(index.ready());
  return run;
}

// 200 writes of 500 new rows each, as a scan of 100,000 new files commits them, made before
// the clock starts.
std::vector<library::ScanChanges> newFiles(int count, const QString& rootId) {
  std::mt19937_64 random(7);
  std::vector<library::ScanChanges> batches;
  const QDateTime seen = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < count; ++i) {
    if (i % library::LibraryScanner::kBatchSize == 0) batches.emplace_back();
    const qint64 taken = 1'400'000'000 + qint64(random() % (10LL * 365 * 86400));
    library::MediaProbe probe;
    probe.width = 4032;
    probe.height = 3024;
    probe.takenAt = QDateTime::fromSecsSinceEpoch(taken, Qt::UTC);
    if (i % 3 == 0) probe.tzOffsetMin = int(random() % 25) * 60 - 720;
    library::ItemRowOptions options;
    options.firstSeenAt = seen;
    batches.back().insertRows.push_back(library::buildItemCompanion(
        QStringLiteral("f:") + library::randomHexId(),
        library::WalkedFile{QStringLiteral("new/%1/IMG_%2.JPG").arg(i / 1000).arg(i), 2'000'000 + i,
                            taken + 60},
        probe, rootId, options));
  }
  return batches;
}

struct Landing {
  double allShownMs = 0;
  double longestWaitMs = 0;
  double longestEventMs = 0;
  double longestStretchMs = 0;
  double longestWaitMs2 = 0;
  double writesCpuMs = 0;
  int publishes = 0;
};

// Writes the batches one after the other and passes each one's ids on as the scanner does;
// waits until the index shows every new item.
Landing land(bench::BenchLibrary& library, library::LibraryIndex& index,
             std::vector<library::ScanChanges> batches, std::size_t before) {
  Landing out;
  std::vector<double> committed;
  std::vector<double> shown(batches.size(), -1);
  std::size_t total = 0;
  for (const auto& b : batches) total += b.insertRows.size();
  QElapsedTimer clock;
  StretchProbe probe;
  auto listening = index.states().listen([&](const library::LibraryIndexState& s) {
    ++out.publishes;
    const double now = double(clock.nsecsElapsed()) / 1e6;
    const std::size_t added = s.items().size() - before;
    // Batches are taken in order: the first `added` new items are the first batches.
    for (std::size_t b = 0; b < shown.size() && (b + 1) * 500 <= added; ++b) {
      if (shown[b] < 0) shown[b] = now;
    }
    if (added >= total) out.allShownMs = now;
  });
  double writesCpu = 0;
  clock.start();
  probe.start();
  bench::BenchApp::app().longestEventMs = 0;
  bench::BenchApp::app().timeEvents = true;
  await([&]() -> QCoro::Task<> {
    for (library::ScanChanges& batch : batches) {
      const library::ScanBatch named = batch.touched();
      const double cpu = cpuMs();
      auto writing = library::applyScanChanges(library.libraryDb, QDateTime::currentDateTimeUtc(),
                                               std::move(batch));
      co_await std::move(writing);
      writesCpu += cpuMs() - cpu;
      committed.push_back(double(clock.nsecsElapsed()) / 1e6);
      library.service->reportScanBatch(named);
      library.service->notifyChanged(false, true);
    }
  }());
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (index.state().items().size() - before >= total && !index.updatesPending()) loop.quit();
  });
  poll.start(5);
  loop.exec();
  probe.stop();
  bench::BenchApp::app().timeEvents = false;
  out.longestEventMs = bench::BenchApp::app().longestEventMs;
  out.longestStretchMs = probe.longestWorkMs();
  out.longestWaitMs2 = probe.longestWaitMs();
  for (std::size_t b = 0; b < committed.size(); ++b) {
    out.longestWaitMs = std::max(out.longestWaitMs, shown[b] - committed[b]);
  }
  out.writesCpuMs = writesCpu;
  return out;
}

int runOne(int count) {
  database::LibraryIndexDatabase db;
  await(library::countLibraryItems(db));  // creates the file
  const QString path = bench::BenchApp::dataFolder() + "/library.sqlite";
  QElapsedTimer timer;
  timer.start();
  populate(path, count);
  std::printf("== %d items (written in %.0f ms)\n", count, double(timer.nsecsElapsed()) / 1e6);

  std::printf("one 1,000-row page:\n");
  for (int depth : {1'000, 100'000, 500'000, count - 1'000}) {
    if (depth > 0 && depth < count) pageAt(path, depth);
  }

  bench::BenchLibrary library(db);
  library::LibraryLinkCleanup cleanup(library.catalog);
  // Memory first, while nothing big has been allocated and freed in this process: freed
  // pages a later load would reuse would hide part of its cost. This load also warms the
  // index's side up.
  qint64 peak = 0;
  qint64 held = 0;
  {
    const qint64 empty = restartPeak();
    library::LibraryIndex measured(*library.service, cleanup, library.timers);
    loadIndex(measured);
    peak = statusBytes("VmHWM") - empty;
    held = statusBytes("VmRSS") - empty;
  }

  // The plain SELECT: a warm-up, then the timed run.
  int rows = 0;
  rawSelect(path, &rows);
  const double raw = rawSelect(path, &rows);

  library::LibraryIndex index(*library.service, cleanup, library.timers);
  const IndexRun run = loadIndex(index);
  if (run.items != std::size_t(rows)) {
    std::printf("index holds %zu items, the SELECT gave %d\n", run.items, rows);
  }
  std::printf("plain SELECT of the listed columns into structs: %.0f ms\n", raw);
  std::printf("index: first page %.1f ms (target < 100), loaded %.0f ms, %d states\n",
              run.firstPageMs, run.loadedMs, run.states);
  std::printf("ratio loaded/SELECT: %.2f (target <= 1.30)\n", run.loadedMs / raw);
  std::printf("bytes per item: peak %.0f (target <= 150), held after the load %.0f\n",
              double(peak) / count, double(held) / count);
  std::printf("  one MediaEntry: %zu bytes\n", sizeof(library::MediaEntry));

  const QString rootId = QStringLiteral("root0000000000000000000000000000");
  const std::size_t before = index.state().items().size();
  const Landing batches = land(library, index, newFiles(100'000, rootId), before);
  std::printf(
      "100,000 new files landing in %zu items, 200 writes of 500 (the scanner's writes, "
      "without its walk and probe):\n"
      "  all shown after %.0f ms; longest wait from a batch's commit to its items shown "
      "%.0f ms (target < 2000); longest UI-thread event %.2f ms (target < 2); most UI-thread "
      "CPU between two 1 ms ticks %.2f ms, longest gap between ticks (waiting for a core "
      "included) %.2f ms; %d publishes; CPU time of the writes %.0f ms\n",
      before, batches.allShownMs, batches.longestWaitMs, batches.longestEventMs,
      batches.longestStretchMs, batches.longestWaitMs2, batches.publishes, batches.writesCpuMs);

  // The same ids once more, as one batch: every row read again and put back in place.
  library::ScanBatch all;
  for (const library::MediaEntry& item : index.state().items()) {
    if (all.changedIds.size() == 100'000) break;
    all.changedIds << item.key();
  }
  // Rewritten rows read differently: each keeps its id and gets another capture time.
  QElapsedTimer one;
  StretchProbe probe;
  const qint64 publishedBefore = index.generation();
  await(library.libraryDb.run([ids = all.changedIds](database::Session& s) {
    s.transaction([&] {
      for (const QString& id : ids) {
        s.execute("UPDATE library_item_model SET taken_at = taken_at - 86400 WHERE id = ?", {id},
                  {QStringLiteral("library_item_model")});
      }
    });
  }));
  one.start();
  probe.start();
  bench::BenchApp::app().longestEventMs = 0;
  bench::BenchApp::app().timeEvents = true;
  library.service->reportScanBatch(all);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!index.updatesPending()) loop.quit();
  });
  poll.start(1);
  loop.exec();
  probe.stop();
  bench::BenchApp::app().timeEvents = false;
  std::printf(
      "one batch of 100,000 changed rows: shown after %.0f ms, longest UI-thread event %.2f "
      "ms; most UI-thread CPU between two ticks %.2f ms (longest gap %.2f ms)%s\n",
      double(one.nsecsElapsed()) / 1e6, bench::BenchApp::app().longestEventMs,
      probe.longestWorkMs(), probe.longestWaitMs(),
      index.generation() == publishedBefore ? "" : " (the index reloaded!)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    bench::BenchApp app(argc, argv);
    return runOne(std::max(1, std::atoi(argv[1])));
  }
  // Each size in a process of its own, so that each peak is its own.
  for (const char* size : {"10000", "100000", "1000000"}) {
    const std::string command = std::string(argv[0]) + " " + size;
    if (std::system(command.c_str()) != 0) return 1;
  }
  return 0;
}
