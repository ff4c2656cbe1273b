#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// Inert stand-ins for services that the start-up, the root view and the library preparation
// look up before the subsystems that own them are built: each answers as an app that never
// signed in and has nothing to back up would. Each is replaced by the real service when its
// subsystem arrives. UI thread only.
namespace vellora::shell::standin {

// Sync: a start that completes at once.
class SyncService {
 public:
  QCoro::Task<> start() { co_return; }
};

// Backup: never an upload running; a start that completes at once.
class UploadHttpClient {
 public:
  bool uploadRunning() const { return false; }
  QCoro::Task<> stopUploads() { co_return; }
};

class BackupEngine {
 public:
  bool cycleRunning() const { return false; }
};

class BackupCoordinator {
 public:
  QCoro::Task<> start() { co_return; }
};

// Holds the callback the root gives it and never wakes anything.
class BackupWakeUpScheduler {
 public:
  void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }

 private:
  std::function<void()> callback_;
};

// The window's saved layout: nothing saved yet, the default widths, both panels shown.
struct WindowLayout {
  std::optional<QRect> bounds;
  double sidebarWidth = 260.0;
  bool sidebarVisible = true;
  double inspectorWidth = 320.0;
  bool inspectorVisible = true;
  bool operator==(const WindowLayout&) const = default;
};

class WindowLayoutPreferences {
 public:
  QCoro::Task<WindowLayout> load() { co_return WindowLayout{}; }
};

// The native main window's first set-up: title, minimum size and size (the saved bounds when
// there are some, else the default size centred on its screen). Without a window it does
// nothing.
class WindowService {
 public:
  QCoro::Task<> setUpMainWindow(QWidget* window, std::optional<QRect> savedBounds,
                                QSize defaultSize, QSize minimumSize, QString title);
  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
};

}  // namespace vellora::shell::standin
