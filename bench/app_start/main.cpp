// Start-up: from process start to the root's first painted frame of the real Vellora
// executable (headless), with an empty library and with 100,000 items in its database, next
// to the bare host: the host's own start up to the moment it calls into the app, and the whole
// run of a host that closes at once (VELLORA_HOST_CLOSE_AFTER_START). The entry's share is
// the first frame's time less the host's. Target: the entry adds at most 300 ms.
//
// Each figure is the median of seven runs after one untimed run, in fresh HOME and XDG
// folders (the database of the 100,000 items is copied in for each run).

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kRuns = 7;

QString binDir() {
  return QCoreApplication::applicationDirPath();
}

struct Times {
  std::optional<double> hostReadyMs;  // the host loaded the app and queued its entry
  std::optional<double> firstFrameMs;
  double endMs = 0;
};

// One run of Vellora in `home` (HOME/XDG under it); stops it at the first frame.
Times runOnce(const QString& home, bool bareHost) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* sub : {"home", "data", "cache", "config"}) QDir(home).mkpath(sub);
  env.insert("HOME", home + "/home");
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CACHE_HOME", home + "/cache");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VELLORA_HOST_TRACE", "1");
  env.insert("VELLORA_APP_TRACE", "1");
  if (bareHost) env.insert("VELLORA_HOST_CLOSE_AFTER_START", "1");
  QProcess process;
  process.setProcessEnvironment(env);
  Times times;
  QByteArray pending;
  QElapsedTimer clock;
  QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
    pending += process.readAllStandardError();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QByteArray line = pending.left(end);
      pending.remove(0, end + 1);
      const double now = double(clock.nsecsElapsed()) / 1e6;
      if (line == "trace: loaded") times.hostReadyMs = now;
      if (line == "trace: app first frame") {
        times.firstFrameMs = now;
        if (!bareHost) process.kill();
      }
    }
  });
  clock.start();
  process.start(binDir() + "/Vellora", {});
  process.waitForStarted(10'000);
  // The event loop of waitForFinished delivers the output as it comes.
  process.waitForFinished(60'000);
  times.endMs = double(clock.nsecsElapsed()) / 1e6;
  return times;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The library database of `count` items in four roots, made by the app's own schema: one run
// of Vellora creates the file, then the rows are inserted directly.
bool makeLibrary(const QString& home, int count) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* sub : {"home", "data", "cache", "config"}) QDir(home).mkpath(sub);
  env.insert("HOME", home + "/home");
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CACHE_HOME", home + "/cache");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VELLORA_APP_CLOSE_WHEN_IDLE", "1");
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(binDir() + "/Vellora", {});
  if (!process.waitForFinished(60'000)) return false;
  const QString path = home + "/data/Vellora/library.sqlite";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO library_item_model (id, folder_id, rel_path, size, modified_at, "
                     "taken_at, width, height, orientation, mime, kind, probe_state, thumb_state, "
                     "first_seen_at) VALUES (?, ?, ?, ?, ?, ?, 4032, 3024, 1, 'image/jpeg', "
                     "'image', 'done', 'ready', ?)",
                     -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < count; ++i) {
    const QByteArray id = "f:" + QByteArray::number(i, 16).rightJustified(32, '0');
    const QByteArray root = "root" + QByteArray::number(i % 4).rightJustified(28, '0');
    const QByteArray rel =
        "20" + QByteArray::number(14 + i % 10) + "/IMG_" + QByteArray::number(i) + ".JPG";
    const qint64 taken = 1'400'000'000 + qint64(i) * 3'000;
    sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, root.constData(), int(root.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, rel.constData(), int(rel.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, 2'000'000 + i);
    sqlite3_bind_int64(insert, 5, taken + 60);
    sqlite3_bind_int64(insert, 6, taken);
    sqlite3_bind_int64(insert, 7, taken + 60);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      return false;
    }
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return true;
}

void copyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
    const QString target = to + "/" + entry.fileName();
    if (entry.isDir()) {
      copyTree(entry.filePath(), target);
    } else {
      QFile::copy(entry.filePath(), target);
    }
  }
}

struct Figures {
  double hostReady;
  double firstFrame;
};

Figures measure(const std::optional<QString>& libraryHome) {
  std::vector<double> hostReady;
  std::vector<double> firstFrame;
  for (int run = 0; run <= kRuns; ++run) {
    QTemporaryDir home;
    if (libraryHome) copyTree(*libraryHome, home.path());
    const Times t = runOnce(home.path(), false);
    if (run == 0) continue;  // untimed warm-up
    if (t.hostReadyMs) hostReady.push_back(*t.hostReadyMs);
    if (t.firstFrameMs) firstFrame.push_back(*t.firstFrameMs);
  }
  return {median(hostReady), median(firstFrame)};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  std::vector<double> bare;
  for (int run = 0; run <= kRuns; ++run) {
    QTemporaryDir home;
    const Times t = runOnce(home.path(), true);
    if (run > 0) bare.push_back(t.endMs);
  }

  const Figures empty = measure(std::nullopt);
  QTemporaryDir library;
  if (!makeLibrary(library.path(), 100'000)) {
    std::fprintf(stderr, "could not make the library of 100,000 items\n");
    return 1;
  }
  const Figures full = measure(library.path());

  std::printf("bare host, start to exit (closes at once):      %7.1f ms\n", median(bare));
  for (const auto& [name, f] :
       {std::pair{"empty library", empty}, std::pair{"100,000 items", full}}) {
    std::printf(
        "%-14s host ready %7.1f ms, first frame %7.1f ms, entry adds %6.1f ms (target <= 300)\n",
        name, f.hostReady, f.firstFrame, f.firstFrame - f.hostReady);
  }
  return 0;
}
