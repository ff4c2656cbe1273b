/*
 * Makes closing the window wait for a list of asynchronous tasks. A close request reaches
 * runTasks() through the handler set by install(), and closeWindow() runs the same list before it
 * closes the window itself.
 */
#include "app/shell/window_close_guard.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/shell/window_service.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::shell {

void WindowCloseGuard::install() {
  if (installed_) return;
  installed_ = true;
  window_.setCloseHandler([this]() -> QCoro::Task<bool> {
    if (approved_) co_return true;
    auto run = runTasks();
    const bool ok = co_await std::move(run);
    co_return ok;
  });
}

WindowCloseGuard::TaskHandle WindowCloseGuard::addTask(Task task) {
  auto handle = std::make_shared<const Task>(std::move(task));
  tasks_.push_back(handle);
  return handle;
}

void WindowCloseGuard::removeTask(const TaskHandle& task) {
  // Compares handles by address, so an unknown or already removed handle changes nothing.
  std::erase(tasks_, task);
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<bool> WindowCloseGuard::runTasks() {
  // The list can change while a task is suspended. The copied handles also keep a removed task's
  // callable, and what it captured, alive until this run ends.
  const std::vector<TaskHandle> tasks = tasks_;
  bool result = true;
  for (const TaskHandle& task : tasks) {
    std::exception_ptr error;
    bool ok = false;
    try {
      auto running = (*task)();
      ok = co_await std::move(running);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      core::logLine(u"janela", u"falha ao gravar antes de fechar: "_s + core::errorTypeName(error));
    }
    if (!ok) result = false;
  }
  co_return result;
}

QCoro::Task<> WindowCloseGuard::closeWindow() {
  auto run = runTasks();
  if (!co_await std::move(run)) co_return;
  // Set before close(), so that the close handler grants the request without running the tasks a
  // second time.
  approved_ = true;
  auto closing = window_.close();
  co_await std::move(closing);
}

}  // namespace vellora::shell
