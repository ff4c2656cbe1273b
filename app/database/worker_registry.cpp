/*
 * Keeps the process-wide table of named ports under one mutex, and tests whether a port's worker
 * still runs messages.
 */
#include "app/database/worker_registry.h"

#include <chrono>
#include <future>

namespace vellora::database {

WorkerRegistry& WorkerRegistry::instance() {
  static WorkerRegistry registry;
  return registry;
}

bool WorkerRegistry::registerPort(const QString& name, std::shared_ptr<WorkerPort> port) {
  QMutexLocker lock(&mutex_);
  if (ports_.contains(name)) return false;
  ports_.insert(name, std::move(port));
  return true;
}

std::shared_ptr<WorkerPort> WorkerRegistry::lookup(const QString& name) const {
  QMutexLocker lock(&mutex_);
  // An unknown name gives a null pointer; a found port stays alive for the caller even if it is
  // removed meanwhile.
  return ports_.value(name);
}

bool WorkerRegistry::removePort(const QString& name) {
  QMutexLocker lock(&mutex_);
  return ports_.remove(name) > 0;
}

bool WorkerRegistry::removePortIf(const QString& name, const std::shared_ptr<WorkerPort>& port) {
  QMutexLocker lock(&mutex_);
  auto it = ports_.find(name);
  if (it == ports_.end() || it.value() != port) return false;
  ports_.erase(it);
  return true;
}

bool waitForReply(WorkerPort& port, int timeoutMs) {
  // Shared with the message, so a late reply after a timeout still finds the promise. The copy
  // held here matters too: if a dead worker drops the message, the promise is not broken, which
  // would make the future ready at once.
  auto reply = std::make_shared<std::promise<void>>();
  std::future<void> done = reply->get_future();
  port.send([reply] { reply->set_value(); });
  return done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

}  // namespace vellora::database
