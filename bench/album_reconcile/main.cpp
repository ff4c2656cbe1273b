// A reconcile of the album change tracker with nothing to do, over 10,000 favourites and 500
// albums of 200 items whose cloud marks all match, next to reading the same rows (favourites,
// albums, album items, fingerprints) with bare SQL on the same file. Prints both times (best
// of three), their ratio (target: within 3x) and the longest stretch of one UI-thread event
// during the reconciles (target: 16 ms), then the parts of one reconcile timed one by one.
//
// Usage: album_reconcile_bench [favourites] [albums] [items per album]

#include "app/backup/albums/album_change_tracker.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/cloud/api/sync_http_client.h"
#include "bench/support/bench_support.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vellora;

namespace {

using bench::await;

// Runs a real change tracker, uploader and store over a catalog database, with stubs only for the
// session and the local listing. Fingerprints and listing come first, then a batch of catalog
// entries goes through the uploader, and one reconcile brings the tables in line. Only after that
// do the timed reconciles measure an idle pass. The raw reads and the timing of the single parts
// follow on the same data. The bench helpers derive every id from a small integer, so rows written
// in different places refer to each other by using the same number.
class NoSession final : public backup::MediaSessionAccess {
 public:
  std::optional<QString> currentAccountId() const override { return QStringLiteral("bench"); }
  QCoro::Task<kit::JsonObject> runAuthorized(backup::MediaSend) override {
    throw std::logic_error("the bench reaches no server");
    // Unreachable, but it makes this function a coroutine, so the throw above reaches whoever
    // awaits the task instead of leaving the call itself.
    co_return kit::JsonObject();
  }
  QCoro::Task<QString> deviceId() override { co_return QString(32, u'b'); }
};

// Holds one library state for the whole run. Nothing publishes to states_, so subscribers get no
// change that could start work during a measurement.
class FixedListing final : public views::LocalListing {
 public:
  explicit FixedListing(library::LibraryIndexState state) : state_(std::move(state)) {}
  const library::LibraryIndexState& state() const override { return state_; }
  core::Stream<library::LibraryIndexState> states() const override { return states_.stream(); }

 private:
  library::LibraryIndexState state_;
  core::Publisher<library::LibraryIndexState> states_;
};

// 64 hex digits padded with zeros: 255 gives 62 zeros and then "ff".
QString benchContent(int n) {
  return QStringLiteral("%1").arg(n, 64, 16, QChar(u'0'));
}
// The asset key paired with benchContent(n) in the fingerprint rows; 10 gives "f:", 31 zeros and
// "a".
QString benchKey(int n) {
  return QStringLiteral("f:%1").arg(n, 32, 16, QChar(u'0'));
}
QString benchUid(int n) {
  return QStringLiteral("%1").arg(n, 32, 16, QChar(u'0'));
}

// Reads every column of every row of each query, as a caller that keeps them would.
double readRaw(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // The app's own connection is still open on this file, so a lock it holds is waited for, up to
  // 30 seconds.
  sqlite3_busy_timeout(db, 30000);
  const char* queries[] = {"SELECT * FROM favorite_model", "SELECT * FROM album_model",
                           "SELECT * FROM album_item_model",
                           "SELECT asset_id, content_id FROM media_fingerprint_model"};
  qint64 bytes = 0;
  // Preparing the statements counts towards the time; opening and closing the connection does not.
  const double ms = bench::msOf([&] {
    for (const char* sql : queries) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          // The type is asked before the value is read, because SQLite leaves it undefined once a
          // read has converted the column.
          if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
            // Decoding to QString makes the bare read pay for the UTF-16 text too. The sum counts
            // UTF-16 units.
            bytes += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                       sqlite3_column_bytes(stmt, c))
                         .size();
          } else {
            // Adds 0 or 1, also for negative numbers, and NULL reads as 0, so the sum can't fall
            // below zero.
            bytes += sqlite3_column_int64(stmt, c) & 1;
          }
        }
      }
      sqlite3_finalize(stmt);
    }
  });
  sqlite3_close(db);
  // Uses the sum, so that the reads feeding it can't be dropped as unused work.
  if (bytes < 0) std::printf("?\n");
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp app(argc, argv);
  // Text that is not a number parses as 0 and is raised to 1, so no count is zero or negative.
  const int favourites = argc > 1 ? std::max(1, atoi(argv[1])) : 10'000;
  const int albums = argc > 2 ? std::max(1, atoi(argv[2])) : 500;
  const int perAlbum = argc > 3 ? std::max(1, atoi(argv[3])) : 200;
  // Enough files for each favourite to have its own, and for an album to be filled without
  // repeating one.
  const int files = std::max(favourites, perAlbum);

  database::CatalogDatabase db;
  database::CatalogStore store(db);
  await(db.transaction([files](database::Session& s) {
    for (int i = 0; i < files; ++i) {
      s.execute(
          "INSERT INTO media_fingerprint_model (asset_id, modified_at, size, content_id, "
          "computed_at) VALUES (?, 1, 1, ?, 1)",
          {benchKey(i), benchContent(i)});
    }
  }));
  std::vector<library::MediaEntry> items;
  for (int i = 0; i < files; ++i) {
    library::MediaEntry::Fields fields;
    fields.key = benchKey(i);
    // Each item is one second older than the one before, so the list runs from newest to oldest.
    fields.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000 - i);
    fields.name = QStringLiteral("IMG_%1.JPG").arg(i);
    items.emplace_back(fields);
  }
  library::LibraryIndexState listed(library::IndexItemList(std::move(items)),
                                    library::MediaAccess::authorized, true);
  // The listing hands out its state only as const, so the lookups are prepared here, before it
  // takes its copy and outside the timed parts.
  listed.prepareLookups();
  FixedListing listing(listed);

  // Nothing in main advances this clock, so the run does not depend on the time of day.
  core::ManualClock wall(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
  kit::ManualTimerScheduler timers(wall);
  sync::HybridLogicalClock hlc(wall);
  cloud::SyncHttpClient http(QStringLiteral("https://127.0.0.1:9"));
  NoSession session;
  backup::CatalogDeltaEncoder deltas;
  backup::MediaApi api(http, session, hlc, wall, deltas);
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers(counter);
  backup::CatalogChangeUploader uploader(api, db, transfers, timers);
  backup::AlbumChangeTracker tracker(uploader, api, store, listing, timers);
  // The account id must be the same in both binds, in the batch below and in
  // NoSession::currentAccountId.
  await(uploader.bind(QStringLiteral("bench")));
  tracker.bind(QStringLiteral("bench"));

  // The account's catalog; the first reconcile writes it into the tables.
  std::vector<database::CatalogEntry> entries;
  // One stamp serves all entries: by default 10,000 favourites, 500 albums and 100,000 items,
  // 110,500 in total.
  const QString stamp = hlc.nowText();
  for (int i = 0; i < favourites; ++i)
    entries.push_back(
        {database::CatalogOp::put, "favorite", benchContent(i), stamp, kit::JsonObject(), {}, {}});
  for (int a = 0; a < albums; ++a) {
    const QString uid = benchUid(a);
    entries.push_back({database::CatalogOp::put,
                       "album",
                       uid,
                       stamp,
                       backup::catalogAlbumToJson(
                           {QStringLiteral("Album %1").arg(a), benchContent(a % files), a}),
                       {},
                       {}});
    for (int k = 0; k < perAlbum; ++k) {
      entries.push_back({database::CatalogOp::put,
                         "album_item",
                         uid + u':' + benchContent((a * 37 + k) % files),
                         stamp,
                         kit::JsonObject(),
                         {},
                         {}});
    }
  }
  await(uploader.applyOwnBatch(QStringLiteral("bench"), entries));
  // Has to run before the timed rounds, which would otherwise measure these writes. Event timing
  // is still off, so its long events stay out of the 16 ms figure.
  const double setUp = bench::msOf([&] { await(tracker.reconcile()); });

  // Larger than any real time, so the first round always replaces it.
  double layer = 1e300;
  double raw = 1e300;
  // Turns false when a timed reconcile returns something, which means that it was not idle.
  bool quiet = true;
  bench::BenchApp::app().timeEvents = true;
  for (int round = 0; round < 3; ++round) {
    layer = std::min(layer,
                     bench::msOf([&] { quiet = quiet && await(tracker.reconcile()).isEmpty(); }));
  }
  bench::BenchApp::app().timeEvents = false;
  const QString path = bench::BenchApp::dataFolder() + "/vellora.sqlite";
  for (int round = 0; round < 3; ++round) raw = std::min(raw, readRaw(path));

  // Where the time goes: the reads and the computation one by one.
  QSet<QString> needed;
  std::vector<database::AlbumItemModelData> itemRows;
  const double readFavourites = bench::msOf([&] { await(store.favorites.favoriteRows()); });
  // The rows are kept as input for the computation below.
  const double readItems = bench::msOf([&] { itemRows = await(store.albums.albumItemRows()); });
  // Must come before the fingerprint read, which looks up exactly this set.
  const double neededMs =
      bench::msOf([&] { needed = backup::contentIdsNeededBy(uploader.snapshot()); });
  const double fingerprints = bench::msOf([&] { await(store.cloud.assetIdsByContentId(needed)); });
  // Gathered outside any timer, so the computation is measured without database reads.
  backup::AlbumReconcileInputs inputs;
  inputs.favorites = await(store.favorites.favoriteRows());
  inputs.albums = await(views::loadAlbums(store.albums));
  inputs.items = itemRows;
  inputs.snapshot = uploader.snapshot();
  // One key per content id, the same pairs as in the fingerprint rows.
  for (int i = 0; i < files; ++i) inputs.keysByContent.insert(benchContent(i), {benchKey(i)});
  // Maps the cover's asset key back to its content id, using the same a % files as the album
  // entries.
  for (int a = 0; a < albums; ++a)
    inputs.coverContentIds.insert(benchKey(a % files), benchContent(a % files));
  const double computeMs = bench::msOf([&] {
    backup::reconcileAlbums(
        inputs, [] { return QString(); }, [] { return QString(); });
  });

  std::printf("favourites: %d, albums: %d of %d items, files: %d\n", favourites, albums, perAlbum,
              files);
  std::printf(
      "parts: favourites read %.1f ms, album items read %.1f ms, needed ids %.1f ms, "
      "fingerprints %.1f ms, computation %.1f ms\n",
      readFavourites, readItems, neededMs, fingerprints, computeMs);
  std::printf("first reconcile (writes every row): %.1f ms\n", setUp);
  std::printf("reconcile with nothing to do: %.1f ms%s\n", layer, quiet ? "" : " (NOT EMPTY)");
  std::printf("bare SQL reading the same rows: %.1f ms\n", raw);
  // The best times are compared: 30 ms over 12 ms prints 2.50.
  std::printf("ratio: %.2f (target 3)\n", layer / raw);
  std::printf("longest UI-thread event: %.1f ms (target 16)\n",
              bench::BenchApp::app().longestEventMs);
  // Only a reconcile that was not empty fails the run; a missed time target is just printed.
  return quiet ? 0 : 1;
}
