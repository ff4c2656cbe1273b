// Scans a generated tree of 100,000 media files (hard links of a few small JPEGs, 1,000 to a
// folder) twice: the first scan, which inserts every row, and an unchanged rescan. Prints the
// first scan's rows per second and the rescan time next to `find ROOT -type f -printf
// '%s %T@\n'` over the same tree in the same run (target: rescan at most 1.5 x find + 0.5 s).
//
// The probe answers at once with a fixed result, so the figures are the walk, the diff and
// the writes, not the host's file parsing.
//
// Usage: scanner_bench [files]

#include "app/core/clock.h"
#include "app/database/library_index_database.h"
#include "app/library/library_scanner.h"
#include "bench/support/bench_support.h"

#include <QBuffer>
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
    const QString dir = QStringLiteral("%1/%2").arg(root).arg(i / 1000, 3, 10, QChar('0'));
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

  QElapsedTimer timer;
  timer.start();
  const ScanResult first = await(scanner.scan(rootId, root, std::nullopt, true, {}, {}));
  const double firstSec = double(timer.nsecsElapsed()) / 1e9;

  timer.restart();
  const ScanResult again = await(scanner.scan(rootId, root, std::nullopt, true, {}, {}));
  const double rescanSec = double(timer.nsecsElapsed()) / 1e9;

  timer.restart();
  QProcess find;
  find.setStandardOutputFile(QProcess::nullDevice());
  find.start("find", {root, "-type", "f", "-printf", "%s %T@\\n"});
  find.waitForFinished(-1);
  const double findSec = double(timer.nsecsElapsed()) / 1e9;

  std::printf("files: %d\n", count);
  std::printf("first scan: %.3f s, %d rows added, %.0f rows/s\n", firstSec, first.added,
              first.added / firstSec);
  std::printf("unchanged rescan: %.3f s (%d seen, changes: %s)\n", rescanSec, again.seen,
              again.hasChanges() ? "yes" : "no");
  std::printf("find -type f -printf: %.3f s\n", findSec);
  const double limit = 1.5 * findSec + 0.5;
  std::printf("target: rescan <= 1.5 x find + 0.5 s = %.3f s: %s\n", limit,
              rescanSec <= limit ? "met" : "missed");
  return 0;
}
