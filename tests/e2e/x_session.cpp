/*
 * Brings up a private display and session bus, then drives windows on them by running one
 * short-lived tool process per action. The constructor starts the server, reads its display
 * number, starts the bus and probes the display; it reports trouble through failure() instead of
 * throwing, so callers check that first. Window queries, focus and input all go through xdotool(),
 * which adds environment() to the system's variables. Window ids are passed around as the text
 * xdotool prints.
 */
#include "tests/e2e/x_session.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QThread>

namespace vellora::e2e {
namespace {

// Limit for one run of xdotool or ffmpeg, separate from the timeouts that callers pass to the
// waits.
constexpr int kToolTimeoutMs = 20'000;

// Reads the first line a starting process prints on its standard output.
QString firstLine(QProcess& process, int timeoutMs) {
  // Polls in slices of at most 100 ms so that an exited process is noticed before the deadline. A
  // process that prints nothing yields an empty string, which the constructor treats as failure.
  QDeadlineTimer deadline(timeoutMs);
  QByteArray out;
  while (!out.contains('\n') && !deadline.hasExpired()) {
    if (process.state() == QProcess::NotRunning) break;
    process.waitForReadyRead(100);
    out += process.readAllStandardOutput();
  }
  return QString::fromUtf8(out).section('\n', 0, 0).trimmed();
}

void stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  // SIGTERM gives the process a chance to clean up after itself; SIGKILL follows if it is still
  // there after five seconds.
  process.terminate();
  if (!process.waitForFinished(5'000)) {
    process.kill();
    process.waitForFinished(5'000);
  }
}

}  // namespace

XSession::XSession() {
  // The server picks a free display and writes its number on the given descriptor.
  server_.setProcessChannelMode(QProcess::SeparateChannels);
  server_.setStandardErrorFile(QProcess::nullDevice());
  server_.start(
      QStringLiteral("Xvfb"),
      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
       QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  if (!server_.waitForStarted(10'000)) {
    failure_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
    return;
  }
  // Xvfb writes the number once it is ready for clients, so reading it is also the wait for
  // readiness.
  const QString number = firstLine(server_, 30'000);
  if (number.isEmpty()) {
    failure_ = QStringLiteral("Xvfb gave no display number");
    return;
  }
  // The server reports a bare number: 99 becomes the DISPLAY value ":99".
  display_ = u':' + number;

  // A bus of our own, so desktop portals and services are simply absent and fail fast.
  bus_.start(QStringLiteral("dbus-daemon"),
             {QStringLiteral("--session"), QStringLiteral("--nofork"),
              QStringLiteral("--print-address=1")});
  if (!bus_.waitForStarted(10'000)) {
    failure_ = QStringLiteral("dbus-daemon did not start: ") + bus_.errorString();
    return;
  }
  busAddress_ = firstLine(bus_, 10'000);
  if (busAddress_.isEmpty()) failure_ = QStringLiteral("dbus-daemon gave no address");
  // A query that changes nothing but needs both an installed xdotool and a display that answers.
  if (!xdotool({QStringLiteral("getdisplaygeometry")})) {
    failure_ = QStringLiteral("xdotool cannot reach ") + display_;
  }
}

XSession::~XSession() {
  stop(bus_);
  stop(server_);
}

QProcessEnvironment XSession::environment() const {
  QProcessEnvironment env;
  env.insert(QStringLiteral("DISPLAY"), display_);
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
  return env;
}

std::optional<QString> XSession::xdotool(const QStringList& arguments) const {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(environment());
  tool.setProcessEnvironment(env);
  tool.start(QStringLiteral("xdotool"), arguments);
  // A tool that could not be started ends up here too, because waiting for it returns false.
  if (!tool.waitForFinished(kToolTimeoutMs)) {
    tool.kill();
    tool.waitForFinished();
    return std::nullopt;
  }
  // Output counts only with exit code 0; the window waits take an absent result as "not there yet"
  // and try again.
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(tool.readAllStandardOutput());
}

std::optional<QString> XSession::waitForWindow(qint64 pid, int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  // The deadline is tested after the search, so even a timeout of 0 looks once.
  do {
    const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), QString::number(pid)});
    if (found) {
      // The largest of the process's windows is its main window.
      std::optional<QString> best;
      int bestArea = 0;
      for (const QString& id : found->split('\n', Qt::SkipEmptyParts)) {
        // A window that closes between the search and this query has no geometry and is passed
        // over.
        const auto rect = geometry(id.trimmed());
        if (rect && rect->width() * rect->height() > bestArea) {
          bestArea = rect->width() * rect->height();
          best = id.trimmed();
        }
      }
      if (best) return best;
    }
    QThread::msleep(100);
  } while (!deadline.hasExpired());
  return std::nullopt;
}

std::optional<QString> XSession::waitForOtherWindow(qint64 pid, const QString& known,
                                                    int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  do {
    const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), QString::number(pid)});
    // A failed search becomes an empty list and leads to another round. The first fitting window
    // is taken, and ids are compared as text, so `known` must be written the way xdotool prints
    // it.
    for (const QString& id : found.value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
      const auto rect = geometry(id.trimmed());
      // Qt keeps 1 × 1 helper windows mapped; a dialog is larger than that.
      if (id.trimmed() != known && rect && rect->width() > 50) return id.trimmed();
    }
    QThread::msleep(100);
  } while (!deadline.hasExpired());
  return std::nullopt;
}

std::optional<QRect> XSession::geometry(const QString& window) const {
  const auto out =
      xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
  if (!out) return std::nullopt;
  // Each output line has the form NAME=value, so "WIDTH=1280" is stored as 1280 under WIDTH. A
  // name that is absent reads as 0.
  QMap<QString, int> values;
  for (const QString& line : out->split('\n', Qt::SkipEmptyParts)) {
    values.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
  }
  return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

// The second run names no window, so the keys go to whichever window has the focus; if focusing
// fails, nothing is sent.
bool XSession::key(const QString& window, const QString& keys) const {
  // No window manager: focus is given directly, never through activation.
  return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) &&
         xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// With 20 ms between keystrokes, 100 characters take about 2 s, and about 1000 would use up the 20
// s allowed for one tool run.
bool XSession::type(const QString& window, const QString& text) const {
  return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) &&
         xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// For display ":99", an area of 300 × 200 at (10, 20) becomes the size "300x200" and the input
// ":99+10,20". An existing file at `path` is overwritten.
bool XSession::screenshot(const QString& path, const QRect& area) const {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), QStringLiteral("-i"),
                QStringLiteral("%1+%2,%3").arg(display_).arg(area.x()).arg(area.y()),
                QStringLiteral("-frames:v"), QStringLiteral("1"), path});
  if (!ffmpeg.waitForFinished(kToolTimeoutMs)) {
    ffmpeg.kill();
    ffmpeg.waitForFinished();
    return false;
  }
  return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

}  // namespace vellora::e2e
