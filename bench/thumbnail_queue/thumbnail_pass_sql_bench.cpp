// The SQL of the background thumbnail pass at a million rows, next to the host's decode time
// for the same number of items measured in the same run. Target: the pass's batch reads take
// under 5 % of the decode time.
//
// A real library.sqlite is filled with `--rows` items of one root, none with thumbnails yet
// (the first pass after an import: the most rows the pass reads). The pass is then replayed
// as the queue runs it: a batch of 200 read through the DAO on from the last row of the one
// before, then its states written "ready" (the queue's flush at the end of each batch). Reads
// and writes are timed apart; the writes end in disk syncs, so their process CPU time is
// printed too. For reference, the former batch read (the whole root sorted in a temporary
// B-tree for each batch) is timed over a few batches and counted up to the whole pass.
//
// The decode time: 12-megapixel JPEGs through the host's thumbnail call (the pass's two
// sizes), four at a time as the media channel's gate allows, scaled to `--rows` items.
//
//   thumbnail_pass_sql_bench [--rows N] [--photos N] [--same-second] [--dir PATH]
//
// --same-second gives every row one taken_at: the batches then order one tie group by id.

#include "app/database/library_index_dao.h"
#include "app/database/library_index_database.h"
#include "app/database/storage_folders.h"
#include "app/library/thumbnail_queue.h"
#include "bench/support/bench_support.h"
#include "bench/support/generated_photo.h"
#include "bench/thumbnail_queue/host_thumbnail_run.h"
#include "host/media/thumbs/thumbnails.h"
#include "host/media_channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

using namespace vellora;
using vellora::bench::await;

namespace {

const QString kRoot = QStringLiteral("root0000000000000000000000000000");

double seconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ten years of pictures in one root, in bursts that share a second, none with thumbnails.
void populate(const QString& path, int count, bool sameSecond) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO library_item_model (id, folder_id, rel_path, size, modified_at, "
                     "taken_at, width, height, orientation, mime, kind, probe_state, thumb_state, "
                     "first_seen_at) VALUES (?, ?, ?, ?, ?, ?, 4032, 3024, 1, 'image/jpeg', "
                     "'image', 'done', 'none', ?)",
                     -1, &insert, nullptr);
  std::mt19937_64 random(42);
  const qint64 start = 1'400'000'000;
  const qint64 span = 10LL * 365 * 86400;
  const QByteArray root = kRoot.toUtf8();
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  qint64 burst = 0;
  for (int i = 0; i < count; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "f:%016llx%016llx", (unsigned long long)random(),
                  (unsigned long long)random());
    const QByteArray rel = "20" + QByteArray::number(14 + i % 10) + "/album " +
                           QByteArray::number(i / 500 % 300) + "/IMG_" + QByteArray::number(i) +
                           ".JPG";
    if (sameSecond) {
      burst = start;
    } else if (burst == 0 || random() % 8 != 0) {
      burst = start + qint64(random() % span);
    }
    sqlite3_bind_text(insert, 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, root.constData(), int(root.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, rel.constData(), int(rel.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, 2'000'000 + i % 5'000'000);
    sqlite3_bind_int64(insert, 5, burst + 3600);
    sqlite3_bind_int64(insert, 6, burst);
    sqlite3_bind_int64(insert, 7, burst + 3600);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// The batch read the pass made before it walked on from its last row: the whole root's
// waiting rows gathered and sorted for every batch.
QCoro::Task<std::vector<database::LibraryItemRow>> formerBatch(database::LibraryIndexDatabase& db,
                                                               int limit) {
  return db.run([limit](database::Session& s) {
    return s.selectRows<database::LibraryItemRow>(
        "SELECT * FROM library_item_model WHERE thumb_state = 'none' AND missing_since IS NULL "
        "AND folder_id IN (?) ORDER BY taken_at DESC, id DESC LIMIT ?",
        {kRoot, limit});
  });
}

// Seconds per item of the host's thumbnail work, four items at a time.
double decodeSecondsPerItem(const QStringList& photos) {
  const QList<qint64> sizes{library::fitThumbnailSize(512, 4000, 3000),
                            library::fitThumbnailSize(256, 4000, 3000)};
  const auto run = [&] { return vellora::bench::runHostThumbnails(photos, sizes); };
  run();  // warm-up: page cache, decoder libraries
  return run() / photos.size();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int rows = 1'000'000;
  int photoCount = 48;
  bool sameSecond = false;
  QString base = QDir::tempPath();
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--same-second") sameSecond = true;
    if (i + 1 >= args.size()) continue;
    if (args[i] == "--rows") rows = std::max(1, args[i + 1].toInt());
    if (args[i] == "--photos") photoCount = std::max(4, args[i + 1].toInt());
    if (args[i] == "--dir") base = args[i + 1];
  }
  QTemporaryDir work(base + "/thumbnail_pass_sql_bench-XXXXXX");
  qputenv("XDG_DATA_HOME", work.filePath("data").toUtf8());
  QCoreApplication::setApplicationName(QStringLiteral("Vellora"));

  database::LibraryIndexDatabase db;
  database::LibraryIndexDao dao(db);
  // Opens the file and makes the schema, then lets the bare loop fill it.
  (void)await(dao.thumbnailCounts());
  const QString dbPath = QDir(database::libraryDatabaseFolder()).filePath("library.sqlite");
  if (!QFile::exists(dbPath)) {
    std::fprintf(stderr, "%s was not made\n", qPrintable(dbPath));
    return 1;
  }
  std::printf("filling %d rows (%s)...\n", rows, sameSecond ? "one taken_at" : "ten years, bursts");
  populate(dbPath, rows, sameSecond);

  std::printf("decoding %d generated 4000x3000 JPEGs, 4 at a time...\n", photoCount);
  QStringList photos;
  for (int i = 0; i < photoCount; ++i) photos << work.filePath(QString("photo%1.jpg").arg(i));
  QtConcurrent::blockingMap(photos, [](const QString& photo) {
    QFile out(photo);
    if (out.open(QIODevice::WriteOnly)) out.write(vellora::bench::generatedPhoto(qHash(photo)));
  });
  const double perItem = decodeSecondsPerItem(photos);
  const double decode = perItem * rows;

  // The former read, over a few batches (one warm-up first).
  constexpr int kBatch = library::ThumbnailQueue::kBatchSize;
  (void)await(formerBatch(db, kBatch));
  const int formerRuns = 3;
  QElapsedTimer formerTimer;
  formerTimer.start();
  for (int i = 0; i < formerRuns; ++i) (void)await(formerBatch(db, kBatch));
  const double formerPerBatch = seconds(formerTimer) / formerRuns;

  // The pass as the queue runs it. A warm-up read of the first batch first.
  (void)await(dao.itemsWithoutThumbnails({kRoot}, kBatch));
  double readSeconds = 0;
  double writeSeconds = 0;
  double writeCpu = 0;
  double longestRead = 0;
  int batches = 0;
  qint64 seen = 0;
  std::optional<database::ThumbnailCursor> after;
  for (;;) {
    QElapsedTimer timer;
    timer.start();
    const auto batch = await(dao.itemsWithoutThumbnails({kRoot}, kBatch, after));
    const double read = seconds(timer);
    readSeconds += read;
    longestRead = std::max(longestRead, read);
    if (batch.empty()) break;
    ++batches;
    seen += qint64(batch.size());
    after = database::ThumbnailCursor::of(batch.back());
    database::ThumbStates states;
    for (const auto& row : batch) states.emplace_back(row.id, QStringLiteral("ready"));
    const double cpu = processCpuSeconds();
    timer.restart();
    await(dao.setThumbStates(states));
    writeSeconds += seconds(timer);
    writeCpu += processCpuSeconds() - cpu;
  }
  if (seen != rows) std::fprintf(stderr, "the pass read %lld of %d rows\n", (long long)seen, rows);

  const int wholeBatches = (rows + kBatch - 1) / kBatch;
  std::printf("%d rows in one root%s, batches of %d (%d batches)\n", rows,
              sameSecond ? ", all with one taken_at" : "", kBatch, batches);
  std::printf("  host decode, 2 sizes, 4 at a time : %.1f ms/item -> %.0f s for %d items\n",
              perItem * 1000, decode, rows);
  std::printf("  batch reads (walk on from the last row)\n");
  std::printf("    all batches                     : %.2f s (%.3f ms/batch, longest %.1f ms)\n",
              readSeconds, readSeconds * 1000 / std::max(1, batches + 1), longestRead * 1000);
  std::printf("    share of the decode time        : %.3f %% (target < 5 %%)\n",
              readSeconds / decode * 100);
  std::printf("  state writes (200 per batch, each a commit with its disk sync)\n");
  std::printf("    all batches                     : %.2f s wall, %.2f s process CPU\n",
              writeSeconds, writeCpu);
  std::printf("    reads + writes, share of decode : %.3f %%\n",
              (readSeconds + writeSeconds) / decode * 100);
  // The sort shrinks as rows leave "none": on average half the first batch's cost.
  const double formerPass = formerPerBatch * wholeBatches / 2;
  std::printf("  former batch read (the root's waiting rows sorted for every batch)\n");
  std::printf("    first batch                     : %.1f ms\n", formerPerBatch * 1000);
  std::printf("    pass, at half that per batch    : %.0f s for %d batches (%.1f %% of decode)\n",
              formerPass, wholeBatches, formerPass / decode * 100);
  return 0;
}
