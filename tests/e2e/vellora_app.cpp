/*
 * Launches the application as a child process and turns its stderr into a log that tests can wait
 * on. start() prepares folders and environment, then runs the program; readStderr() does the line
 * splitting and step recording for the ready-read signal, the waits and kill() alike. The waits
 * drive the process themselves, so a test needs no running event loop. The session is held by
 * reference and must outlive this object.
 */
#include "tests/e2e/vellora_app.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace vellora::e2e {

void AppHome::create() const {
  for (const QString& path : {home(), data(), config(), cache(), runtime(), pictures()}) {
    QDir().mkpath(path);
  }
  // XDG_RUNTIME_DIR has to belong to its owner alone, while mkpath leaves the mode to the umask.
  QFile::setPermissions(runtime(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

VelloraApp::VelloraApp(const XSession& session, const AppHome& home)
    : session_(session), home_(home) {
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setReadChannel(QProcess::StandardError);
}

VelloraApp::~VelloraApp() {
  kill();
}

bool VelloraApp::start() {
  home_.create();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Comes after the system environment so that the session's DISPLAY and bus address replace
  // inherited ones.
  env.insert(session_.environment());
  env.insert(QStringLiteral("HOME"), home_.home());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home_.data());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.config());
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.cache());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.runtime());
  env.insert(QStringLiteral("XDG_PICTURES_DIR"), home_.pictures());
  // English texts, and Qt's own widget dialogs rather than a desktop's.
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QString());
  env.insert(QStringLiteral("VELLORA_APP_TRACE"), QStringLiteral("1"));
  env.remove(QStringLiteral("VELLORA_APP_CLOSE_WHEN_IDLE"));
  process_.setProcessEnvironment(env);
  QObject::connect(&process_, &QProcess::readyReadStandardError, &process_,
                   [this] { readStderr(); });
  started_.start();
  process_.start(QDir(qEnvironmentVariable("VELLORA_BIN_DIR")).filePath("Vellora"), {});
  return process_.waitForStarted(10'000);
}

void VelloraApp::readStderr() {
  partial_ += process_.readAllStandardError();
  qsizetype end = 0;
  // Only whole lines are decoded; a chunk that ends inside a line, or inside a UTF-8 character,
  // waits in partial_ for the rest.
  while ((end = partial_.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(partial_.left(end));
    partial_.remove(0, end + 1);
    stderr_ << line;
    if (line.startsWith(QStringLiteral("trace: app "))) {
      // The prefix is 11 characters long, so "trace: app ready" is stored as "ready".
      trace_ << line.mid(11);
      traceTimes_ << started_.elapsed();
    }
  }
}

std::optional<QString> VelloraApp::waitForTrace(const std::function<bool(const QString&)>& match,
                                                int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // Starts from the first step on each call, so a step traced earlier matches at once.
  for (qsizetype seen = 0;;) {
    for (; seen < trace_.size(); ++seen) {
      if (match(trace_[seen])) return trace_[seen];
    }
    if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return std::nullopt;
    process_.waitForReadyRead(100);
    readStderr();
  }
}

std::optional<QString> VelloraApp::waitForTrace(const QString& step, int timeoutMs) {
  return waitForTrace([&](const QString& line) { return line == step; }, timeoutMs);
}

std::optional<QString> VelloraApp::window(int timeoutMs) {
  // Only a found window is remembered; after a timeout the next call searches again.
  if (!window_) window_ = session_.waitForWindow(pid(), timeoutMs);
  return window_;
}

std::optional<int> VelloraApp::waitForExit(int timeoutMs) {
  // waitForFinished() also returns false for a process that has already ended, hence the look at
  // its state.
  if (!process_.waitForFinished(timeoutMs) && process_.state() != QProcess::NotRunning) {
    return std::nullopt;
  }
  readStderr();
  if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process_.exitCode();
}

void VelloraApp::kill() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(10'000);
  readStderr();
}

}  // namespace vellora::e2e
