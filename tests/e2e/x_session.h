#pragma once

// A private X server (Xvfb, no window manager) and session bus for driving the real app as a
// user would: xdotool for input and window placement, ffmpeg's x11grab for screenshots.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellora::e2e {

class XSession {
 public:
  static constexpr QSize kScreen{1920, 1080};

  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Empty when the server and the bus are up; otherwise why not.
  QString failure() const { return failure_; }
  QString display() const { return display_; }
  // DISPLAY and the private bus, for a program run on this session.
  QProcessEnvironment environment() const;

  // Runs xdotool with `arguments`; its output, or nothing when it failed.
  std::optional<QString> xdotool(const QStringList& arguments) const;
  // The visible top-level window of process `pid`, once there is one within `timeoutMs`.
  std::optional<QString> waitForWindow(qint64 pid, int timeoutMs) const;
  // A visible top-level window of process `pid` other than `known` (a dialog it opened).
  std::optional<QString> waitForOtherWindow(qint64 pid, const QString& known, int timeoutMs) const;
  std::optional<QRect> geometry(const QString& window) const;
  // Keys as xdotool names them ("ctrl+shift+o"), sent to `window` after focusing it.
  bool key(const QString& window, const QString& keys) const;
  bool type(const QString& window, const QString& text) const;
  // A PNG of `area` of the screen; true when ffmpeg wrote it.
  bool screenshot(const QString& path, const QRect& area) const;

 private:
  QProcess server_;
  QProcess bus_;
  QString display_;
  QString busAddress_;
  QString failure_;
};

}  // namespace vellora::e2e
