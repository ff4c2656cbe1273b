// Applies 100,000 cloud media records to the catalog mirror in one call, and inserts the
// same rows with a bare prepared-statement loop in one transaction on the same file, in the
// same run. Prints both times (best of three each) and their ratio.
//
// Usage: database_cloud_apply_bench [records]

#include "app/database/catalog_json.h"
#include "app/database/catalog_store.h"
#include "bench/support/bench_support.h"
#include "bench/support/raw_sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace vellora::database;

namespace {

using vellora::bench::await;

// Builds the entries from the index alone, so each run of the bench applies the same data. Every
// tenth entry, starting with 0, is a video with a duration; the photos leave durationMs unset.
std::vector<CatalogMediaEntry> makeStates(int count) {
  std::vector<CatalogMediaEntry> states;
  states.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    CatalogMedia media;
    media.kind = i % 10 == 0 ? CloudMediaKind::video : CloudMediaKind::photo;
    media.takenAt = 1'600'000'000'000 + qint64(i) * 1000;
    media.tzOffsetMin = 60;
    media.width = 4032;
    media.height = 3024;
    if (media.kind == CloudMediaKind::video) media.durationMs = 12'000;
    media.mime = media.kind == CloudMediaKind::video ? "video/mp4" : "image/jpeg";
    media.name = QStringLiteral("IMG_%1.JPG").arg(i);
    media.size = 2'000'000 + i;
    media.thumb = 30'000;
    media.screen = 300'000;
    // The index as 64 hex digits padded with zeros: 255 becomes 62 zeros and then ff. No two
    // entries share an id, so inserting into an empty table meets no duplicates.
    const QString contentId = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    // The time part is padded to 13 digits and grows by one per entry: entry 5 starts with
    // 1600000000005-0000. The same value stamps the entry and its single presence record.
    const QString hlc = QStringLiteral("%1-0000-0123456789abcdef0123456789abcdef")
                            .arg(1'600'000'000'000 + i, 13, 10, QLatin1Char('0'));
    states.push_back(
        {contentId, media, hlc, false, {{"0123456789abcdef0123456789abcdef", {true, hlc}}}});
  }
  return states;
}

// Times the whole call in milliseconds, from starting the task until its result arrives, so any
// work the layer does to turn states into rows counts against it.
double runLayer(CatalogStore& store, const std::vector<CatalogMediaEntry>& states) {
  QElapsedTimer timer;
  timer.start();
  await(store.cloud.applyCloudRecords({}, {}, states));
  return double(timer.nsecsElapsed()) / 1e6;
}

// Writes rows that were converted beforehand, over a connection of its own. Opening the file and
// preparing the statement happen before the timer starts; only the transaction is measured.
double runRaw(const QString& path, const std::vector<CloudMediaModelCompanion>& rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // The catalog database has the same file open. Should it hold a lock, this connection waits up
  // to 30 seconds instead of failing at once.
  sqlite3_busy_timeout(db, 30000);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO cloud_media_model (content_id, kind, taken_at, tz_offset_min, width, height, "
      "duration_ms, mime, name, size, pair_size, thumb, screen, presence_json, trashed_at, "
      "trashed_by, enc, hlc, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?)",
      -1, &insert, nullptr);
  auto text = [&](int i, const QString& s) { vellora::bench::bindText(insert, i, s); };
  auto optional = [&](int i, const std::optional<qint64>& v) {
    vellora::bench::bindOptional(insert, i, v);
  };
  QElapsedTimer timer;
  timer.start();
  // Takes the write lock here rather than at the first insert, and gives all rows a single commit.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (const CloudMediaModelCompanion& r : rows) {
    text(1, r.contentId.value());
    text(2, r.kind.value());
    sqlite3_bind_int64(insert, 3, r.takenAt.value());
    optional(4, r.tzOffsetMin.value());
    sqlite3_bind_int64(insert, 5, r.width.value());
    sqlite3_bind_int64(insert, 6, r.height.value());
    optional(7, r.durationMs.value());
    text(8, r.mime.value());
    text(9, r.name.value());
    sqlite3_bind_int64(insert, 10, r.size.value());
    optional(11, r.pairSize.value());
    optional(12, r.thumb.value());
    optional(13, r.screen.value());
    text(14, r.presenceJson.value());
    optional(15, r.trashedAt.value());
    sqlite3_bind_null(insert, 16);
    text(17, r.enc.value());
    text(18, r.hlc.value());
    sqlite3_bind_int(insert, 19, r.deleted.value() ? 1 : 0);
    // A failed row is printed and the loop goes on, so a message here means the raw time covers
    // fewer stored rows than the layer's.
    if (sqlite3_step(insert) != SQLITE_DONE)
      std::fprintf(stderr, "raw insert: %s\n", sqlite3_errmsg(db));
    // The statement must be reset before it can be bound again. A reset keeps the old bindings, so
    // every parameter, nulls included, is bound anew for each row.
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  // Read after the commit, so the cost of the commit counts, while finalizing and closing do not.
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return ms;
}

void clearMirror(CatalogDatabase& db) {
  auto unit = db.run([](Session& s) { s.execute("DELETE FROM cloud_media_model"); });
  await(std::move(unit));
}

}  // namespace

int main(int argc, char** argv) {
  vellora::bench::BenchApp app(argc, argv);
  // Text that is not a number parses as 0 and is raised to 1, which also keeps the divisions by
  // count below valid.
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100'000;

  const std::vector<CatalogMediaEntry> states = makeStates(count);
  std::vector<CloudMediaModelCompanion> rows;
  rows.reserve(states.size());
  for (const auto& s : states) rows.push_back(CloudCatalogRepository::mediaRow(s));

  CatalogDatabase db;
  CatalogStore store(db);
  clearMirror(db);  // opens and creates the file
  // runRaw prepares its insert against an existing table, so this path is useful only once
  // clearMirror has made the database create its file.
  const QString path = vellora::bench::BenchApp::dataFolder() + "/vellora.sqlite";

  double layer = 1e300;
  double raw = 1e300;
  // Both sides insert the same content ids, so the table is emptied after each run. The minimum is
  // kept because outside disturbance mostly adds time.
  for (int round = 0; round < 3; ++round) {
    raw = std::min(raw, runRaw(path, rows));
    clearMirror(db);
    layer = std::min(layer, runLayer(store, states));
    clearMirror(db);
  }
  std::printf("records: %d in one call\n", count);
  std::printf("applyCloudRecords: %.1f ms (%.2f us/record)\n", layer, layer * 1000 / count);
  std::printf("raw prepared insert loop, same rows: %.1f ms (%.2f us/row)\n", raw,
              raw * 1000 / count);
  std::printf("ratio: %.2f\n", layer / raw);
  return 0;
}
