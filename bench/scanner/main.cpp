// Scans a generated tree of media files (hard links of a few small JPEGs, 1,000 to a folder;
// 100,000 unless a count is given) and sets each scan next to what it cannot do without:
//
// - the unchanged rescan next to `find ROOT -type f -printf '%s %T@\n'` over the same tree
//   (target: at most 1.5 x find);
// - the first scan, which inserts every row, next to its two unavoidable parts measured
//   apart: the probe pass alone (the same probe calls in batches of 500) plus the row writes
//   alone (the same rows written in the same transactions of 500, under another root)
//   (target: at most 1.5 x their sum).
//
// Every timed side runs after an untimed warm-up of the same kind, so the page cache and
// the database file are equally warm for each. The probe answers at once with a fixed
// result (labelled below): the figures are the walk, the diff and the writes, not the
// host's file parsing.
//
// Usage: scanner_bench [files]

#include "app/core/clock.h"
#include "app/database/library_index_database.h"
#include "app/library/item_rows.h"
#include "app/library/library_scanner.h"
#include "app/library/random_hex_id.h"
#include "app/library/scan_changes.h"
#include "bench/support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <optional>

using namespace vellora::library;

namespace {

using vellora::bench::await;

QCoro::Task<std::vector<std::optional<MediaProbe>>> fixedProbe(QStringList paths) {
  MediaProbe probe;
  probe.width = 64;
  probe.height = 48;
  probe.orientation = 1;
  co_return std::vector<std::optional<MediaProbe>>(std::size_t(paths.size()), probe);
}

double seconds(const QElapsedTimer& timer) {
  return double(timer.nsecsElapsed()) / 1e9;
}

double timeFind(const QString& root) {
  QElapsedTimer timer;
  timer.start();
  QProcess find;
  find.setStandardOutputFile(QProcess::nullDevice());
  find.start("find", {root, "-type", "f", "-printf", "%s %T@\\n"});
  find.waitForFinished(-1);
  return seconds(timer);
}

// The probe calls of a first scan, alone: every file in batches of 500.
double timeProbePass(LibraryScanner& scanner, const std::vector<WalkedFile>& files,
                     const QString& root) {
  QElapsedTimer timer;
  timer.start();
  QStringList batch;
  for (std::size_t i = 0; i < files.size(); ++i) {
    batch << root + u'/' + files[i].relPath;
    if (batch.size() == LibraryScanner::kBatchSize || i + 1 == files.size()) {
      await(scanner.probeBatch(std::exchange(batch, {})));
    }
  }
  return seconds(timer);
}

// The row writes of a first scan, alone: the same rows in transactions of 500, under
// `rootId`; the rows are deleted again afterwards (not timed).
double timeRowWrites(vellora::database::LibraryIndexDatabase& db,
                     const std::vector<WalkedFile>& files, const QString& rootId) {
  MediaProbe probe;
  probe.width = 64;
  probe.height = 48;
  probe.orientation = 1;
  RandomHexIds ids;
  ItemRowOptions options;
  options.firstSeenAt = QDateTime::currentDateTimeUtc();
  QElapsedTimer timer;
  timer.start();
  for (std::size_t start = 0; start < files.size(); start += LibraryScanner::kBatchSize) {
    ScanChanges step;
    const std::size_t end = std::min(files.size(), start + LibraryScanner::kBatchSize);
    for (std::size_t i = start; i < end; ++i) {
      step.insertRows.push_back(
          buildItemCompanion("f:" + ids.next(), files[i], probe, rootId, options));
    }
    await(applyScanChanges(db, options.firstSeenAt, std::move(step)));
  }
  const double elapsed = seconds(timer);
  await(db.run([rootId](vellora::database::Session& s) {
    s.execute("DELETE FROM library_item_model WHERE folder_id = ?", {rootId});
  }));
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  vellora::bench::BenchApp app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 100'000;

  QTemporaryDir home;
  const QString root = home.path() + "/tree";
  QDir().mkpath(root);

  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  // A file system allows only so many links to one file: a fixture for every 10,000.
  QByteArray fixturePath;
  for (int i = 0; i < count; ++i) {
    if (i % 10'000 == 0) {
      const QString fixture = home.path() + QStringLiteral("/fixture%1.jpg").arg(i);
      image.save(fixture, "JPEG");
      fixturePath = QFile::encodeName(fixture);
    }
    const QString dir = QStringLiteral("%1/%2").arg(root).arg(i / 1000, 4, 10, QChar('0'));
    if (i % 1000 == 0) QDir().mkpath(dir);
    const QByteArray link = QFile::encodeName(dir + QStringLiteral("/IMG_%1.JPG").arg(i));
    if (::link(fixturePath.constData(), link.constData()) != 0) {
      std::perror("link");
      return 1;
    }
  }

  vellora::database::LibraryIndexDatabase db;
  vellora::core::RealClock clock;
  LibraryScanner scanner(db, fixedProbe, clock);
  const QString rootId = QStringLiteral("0123456789abcdef0123456789abcdef");
  const QString otherRootId = QStringLiteral("fedcba9876543210fedcba9876543210");

  // Warm-up for the first-scan sides: one walk (page cache) and one pass of writes (the
  // database file grown to size), neither timed.
  const WalkResult walked = walkRoot(root, std::nullopt);
  timeRowWrites(db, walked.files, otherRootId);

  timeProbePass(scanner, walked.files, root);  // warm-up
  const double probeSec = timeProbePass(scanner, walked.files, root);
  const double writeSec = timeRowWrites(db, walked.files, otherRootId);

  walkRoot(root, std::nullopt);  // warm-up
  QElapsedTimer timer;
  timer.start();
  const ScanResult first = await(scanner.scan(rootId, root, std::nullopt, true, {}, {}));
  const double firstSec = seconds(timer);

  await(scanner.scan(rootId, root, std::nullopt, true, {}, {}));  // warm-up
  timer.restart();
  const ScanResult again = await(scanner.scan(rootId, root, std::nullopt, true, {}, {}));
  const double rescanSec = seconds(timer);

  timeFind(root);  // warm-up
  const double findSec = timeFind(root);

  std::printf("files: %d (probe: fixed answer, no file parsing)\n", count);
  std::printf("unchanged rescan: %.3f s (%d seen, changes: %s)\n", rescanSec, again.seen,
              again.hasChanges() ? "yes" : "no");
  std::printf("find -type f -printf: %.3f s\n", findSec);
  std::printf("rescan / find: %.2f (target <= 1.50): %s\n", rescanSec / findSec,
              rescanSec <= 1.5 * findSec ? "met" : "missed");
  std::printf("first scan: %.3f s, %d rows added, %.0f rows/s\n", firstSec, first.added,
              first.added / firstSec);
  std::printf("probe pass alone: %.3f s; row writes alone: %.3f s; sum %.3f s\n", probeSec,
              writeSec, probeSec + writeSec);
  std::printf("first scan / (probe + writes): %.2f (target <= 1.50): %s\n",
              firstSec / (probeSec + writeSec),
              firstSec <= 1.5 * (probeSec + writeSec) ? "met" : "missed");
  return 0;
}
