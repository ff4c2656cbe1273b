// Second start of a library of 10,000 pictures (or the number given as the first argument), the way
// a user starts it: the real Vellora on a private X server. The library is made once through the
// window (the folder added with Ctrl+Shift+O, every thumbnail made), then the app is started again
// five times with the same home. Each run gives, from process start: the window's first frame, the
// end of the splash (and whether the first page or its 1,500 ms bound ended it) and the first frame
// that paints the library. Next to them, the bare host's whole run
// (VELLORA_HOST_CLOSE_AFTER_START). Target: the library painted within 1.5 s of the window's first
// frame.
//
// Figures go to stdout and to second_start.txt in VELLORA_BENCH_ARTIFACTS (else the current
// folder). Run on a quiet machine: `build/bin/second_start_bench`.

#include "tests/e2e/vellora_app.h"
#include "tests/e2e/x_session.h"
#include "tests/host/probe/probe_fixtures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using vellora::e2e::AppHome;
using vellora::e2e::VelloraApp;
using vellora::e2e::XSession;

int kItems = 10'000;  // or the first argument
constexpr int kRuns = 5;

// The grid's first painted frame, whatever share of the library its first page holds.
const QString kGridPainted = QStringLiteral("grade pintada com ");

// Small JPEGs, 3,456 s apart, a hundred to a folder.
bool makePictures(const QString& root) {
  namespace probe = vellora::testing::probe;
  const QDateTime first(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
  for (int i = 0; i < kItems; ++i) {
    const QString folder = root + QStringLiteral("/%1").arg(i / 100, 3, 10, QLatin1Char('0'));
    if (i % 100 == 0) QDir().mkpath(folder);
    probe::Exif exif;
    exif.dateTimeOriginal = first.addSecs(qint64(i) * 3'456)
                                .toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))
                                .toStdString();
    exif.offsetTimeOriginal = "+00:00";
    if (!probe::writeImage(folder + QStringLiteral("/IMG_%1.jpg").arg(i), QSize(160, 120), exif)) {
      return false;
    }
  }
  return true;
}

// When the first step starting with `step` arrived.
std::optional<qint64> timeOf(const VelloraApp& app, const QString& step) {
  const QStringList trace = app.trace();
  const QList<qint64> times = app.traceTimes();
  qsizetype at = 0;
  while (at < trace.size() && !trace[at].startsWith(step)) ++at;
  if (at == trace.size() || at >= times.size()) return std::nullopt;
  return times[at];
}

// The thumbnails the cache's index lists, of every size.
int cachedThumbnails(const AppHome& home) {
  QDirIterator it(home.cache(), {QStringLiteral("index.json")}, QDir::Files,
                  QDirIterator::Subdirectories);
  if (!it.hasNext()) return 0;
  QFile file(it.next());
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return int(QJsonDocument::fromJson(file.readAll()).object().size());
}

// The first start: adds the folder through the window and waits for every thumbnail.
bool fillLibrary(const XSession& session, const AppHome& home, const QString& pictures) {
  VelloraApp app(session, home);
  if (!app.start()) return false;
  const std::optional<QString> window = app.window();
  if (!window || !app.waitForTrace(QStringLiteral("library ready"))) return false;
  if (!session.key(*window, QStringLiteral("ctrl+shift+o"))) return false;
  const auto dialog = session.waitForOtherWindow(app.pid(), *window, 20'000);
  if (!dialog || !session.type(*dialog, pictures) ||
      !session.key(*dialog, QStringLiteral("Return"))) {
    return false;
  }
  if (!app.waitForTrace(QStringLiteral("grade com %1 blocos").arg(kItems), 600'000)) return false;
  // Both thumbnail sizes of every picture, so that the second starts only read.
  const QDeadlineTimer deadline(900'000);
  while (cachedThumbnails(home) < 2 * kItems) {
    if (deadline.hasExpired()) return false;
    QThread::sleep(2);
  }
  if (!session.key(*window, QStringLiteral("ctrl+q"))) return false;
  return app.waitForExit(120'000) == 0;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1) kItems = std::max(100, std::atoi(argv[1]));
  qputenv("VELLORA_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());

  XSession session;
  if (!session.failure().isEmpty()) {
    std::fprintf(stderr, "no X session: %s\n", qPrintable(session.failure()));
    return 1;
  }
  QTemporaryDir dir;
  const AppHome home{dir.path() + QStringLiteral("/user")};
  home.create();
  const QString pictures = home.pictures() + QStringLiteral("/Bench");
  if (!makePictures(pictures)) {
    std::fprintf(stderr, "could not write the pictures\n");
    return 1;
  }
  if (!fillLibrary(session, home, pictures)) {
    std::fprintf(stderr, "the first start did not fill the library\n");
    return 1;
  }

  std::vector<double> frame, splash, painted, afterFrame;
  int endedByBound = 0;
  for (int run = 0; run <= kRuns; ++run) {
    VelloraApp second(session, home);
    if (!second.start() ||
        !second.waitForTrace([](const QString& step) { return step.startsWith(kGridPainted); })) {
      std::fprintf(stderr, "run %d did not paint the library:\n%s\n", run,
                   qPrintable(second.stderrText()));
      return 1;
    }
    const auto f = timeOf(second, QStringLiteral("first frame"));
    const auto p = timeOf(second, kGridPainted);
    const auto s = timeOf(second, QStringLiteral("splash first page"));
    const auto b = timeOf(second, QStringLiteral("splash bound"));
    if (const auto window = second.window()) session.key(*window, QStringLiteral("ctrl+q"));
    second.waitForExit(60'000);
    if (run == 0 || !f || !p) continue;  // untimed warm-up
    frame.push_back(double(*f));
    painted.push_back(double(*p));
    afterFrame.push_back(double(*p - *f));
    if (s || b) splash.push_back(double(s ? *s : *b));
    endedByBound += b ? 1 : 0;
  }

  std::vector<double> bare;
  for (int run = 0; run <= kRuns; ++run) {
    QTemporaryDir bareDir;
    qputenv("VELLORA_HOST_CLOSE_AFTER_START", "1");
    VelloraApp host(session, AppHome{bareDir.path()});
    host.start();
    host.waitForExit(60'000);
    qunsetenv("VELLORA_HOST_CLOSE_AFTER_START");
    if (run > 0) bare.push_back(double(host.msSinceStart()));
  }

  const QString figures =
      QStringLiteral(
          "second start, %1 pictures, median of %2 runs (ms since process start)\n"
          "  bare host, start to exit:        %3\n"
          "  window's first frame:            %4\n"
          "  splash ended:                    %5 (by the 1,500 ms bound in %6 of %2 runs)\n"
          "  library painted:                 %7\n"
          "  painted after the first frame:   %8 (target <= 1500)\n")
          .arg(kItems)
          .arg(kRuns)
          .arg(median(bare), 0, 'f', 1)
          .arg(median(frame), 0, 'f', 1)
          .arg(median(splash), 0, 'f', 1)
          .arg(endedByBound)
          .arg(median(painted), 0, 'f', 1)
          .arg(median(afterFrame), 0, 'f', 1);
  std::fputs(qPrintable(figures), stdout);
  const QString out = qEnvironmentVariable("VELLORA_BENCH_ARTIFACTS", QDir::currentPath());
  QDir().mkpath(out);
  QFile file(out + QStringLiteral("/second_start.txt"));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(figures.toUtf8());
  return 0;
}
