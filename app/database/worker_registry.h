#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace vellora::database {

// The way in to a worker thread that others may find by name. A message is a closure that
// the worker runs on its own thread, in the order sent; a dead worker never runs it, and
// senders only learn that by waiting.
class WorkerPort {
 public:
  virtual ~WorkerPort() = default;
  virtual void send(std::function<void()> message) = 0;
};

// The process-wide registry of named worker ports (registration, lookup, removal).
// Thread-safe.
class WorkerRegistry {
 public:
  static WorkerRegistry& instance();

  // Registers `port` under `name` unless the name is taken; answers whether it registered.
  bool registerPort(const QString& name, std::shared_ptr<WorkerPort> port);
  std::shared_ptr<WorkerPort> lookup(const QString& name) const;
  // Removes the registration of `name`; answers whether there was one.
  bool removePort(const QString& name);
  // Removes `name` only while it still names `port` (so a newer registration survives).
  bool removePortIf(const QString& name, const std::shared_ptr<WorkerPort>& port);

 private:
  mutable QMutex mutex_;
  QHash<QString, std::shared_ptr<WorkerPort>> ports_;
};

// Waits, blocking the calling thread, until `port` has run a message or `timeoutMs` passed;
// answers whether it ran. Never call it on the port's own thread.
bool waitForReply(WorkerPort& port, int timeoutMs);

}  // namespace vellora::database
