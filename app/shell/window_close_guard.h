#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace vellora::shell {

class WindowService;

// Runs the before-close tasks (the last window bounds, a running upload, undo periods still
// open) when the main window is asked to close, and keeps the window open unless every task
// succeeds. Quit runs the same tasks through closeWindow().
//
// A task answers whether the window may close; a task that throws is logged ("janela: falha
// ao gravar antes de fechar: …") and counts as a refusal; the others still run. Once a close
// was approved every later request is granted at once. Before install() nothing is refused.
//
// One for the app's life; the window service must outlive it. UI thread only.
class WindowCloseGuard {
 public:
  using Task = std::function<QCoro::Task<bool>()>;
  // Identifies an added task for its removal.
  using TaskHandle = std::shared_ptr<const Task>;

  explicit WindowCloseGuard(WindowService& window) : window_(window) {}
  WindowCloseGuard(const WindowCloseGuard&) = delete;
  WindowCloseGuard& operator=(const WindowCloseGuard&) = delete;

  // Becomes the window's close handler; later calls do nothing.
  void install();
  bool installed() const { return installed_; }
  bool approved() const { return approved_; }

  // Appends a task; keep the handle to remove it.
  TaskHandle addTask(Task task);
  void removeTask(const TaskHandle& task);
  int taskCount() const { return static_cast<int>(tasks_.size()); }

  // Runs every task, in order, one after another; true when all of them answered true. Tasks
  // added or removed meanwhile do not change this run.
  QCoro::Task<bool> runTasks();
  // Runs the tasks and, when they all succeed, approves and closes the window.
  QCoro::Task<> closeWindow();

 private:
  WindowService& window_;
  std::vector<TaskHandle> tasks_;
  bool approved_ = false;
  bool installed_ = false;
};

}  // namespace vellora::shell
