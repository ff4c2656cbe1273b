#pragma once

// The real Vellora executable on an X session, in a home of its own, with its start-up traced.
// Every wait is bounded; what the app wrote to stderr stays readable for failure reports.

#include "tests/e2e/x_session.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vellora::e2e {

// Folders that stand for a user's home across the app's runs.
struct AppHome {
  QString root;
  QString home() const { return root + QStringLiteral("/home"); }
  QString data() const { return root + QStringLiteral("/data"); }
  QString config() const { return root + QStringLiteral("/config"); }
  QString cache() const { return root + QStringLiteral("/cache"); }
  QString runtime() const { return root + QStringLiteral("/runtime"); }
  QString pictures() const { return home() + QStringLiteral("/Pictures"); }
  // Where the app keeps its preferences (its data folder under XDG_DATA_HOME).
  QString preferencesFile() const { return data() + QStringLiteral("/Vellora/preferences.json"); }
  void create() const;
};

class VelloraApp {
 public:
  VelloraApp(const XSession& session, const AppHome& home);
  ~VelloraApp();
  VelloraApp(const VelloraApp&) = delete;
  VelloraApp& operator=(const VelloraApp&) = delete;

  bool start();
  qint64 pid() const { return process_.processId(); }
  // Waits until a trace step satisfies `match` (the text after "trace: app ").
  std::optional<QString> waitForTrace(const std::function<bool(const QString&)>& match,
                                      int timeoutMs = 60'000);
  std::optional<QString> waitForTrace(const QString& step, int timeoutMs = 60'000);
  // The main window, once mapped.
  std::optional<QString> window(int timeoutMs = 60'000);
  // Waits for the process to end by itself; its exit code, or nothing if it did not end.
  std::optional<int> waitForExit(int timeoutMs = 60'000);
  void kill();

  QStringList trace() const { return trace_; }
  // When each trace step arrived, in ms since start(), index for index with trace().
  QList<qint64> traceTimes() const { return traceTimes_; }
  QString stderrText() const { return stderr_.join('\n'); }
  qint64 msSinceStart() const { return started_.elapsed(); }

 private:
  void readStderr();

  const XSession& session_;
  AppHome home_;
  QProcess process_;
  QByteArray partial_;
  QStringList stderr_;
  QStringList trace_;
  QList<qint64> traceTimes_;
  QElapsedTimer started_;
  std::optional<QString> window_;
};

}  // namespace vellora::e2e
