#pragma once

#include "app/database/session.h"
#include "app/database/worker_registry.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace vellora::core {
class SerialWorker;
}

namespace vellora::database {

// The thread that runs one database's SQL: one Session, one unit of work at a time in the
// order posted. Owned through shared_ptr by the clients it serves; when the last one lets
// go it finishes the work already posted, closes the file and removes its registry names.
//
// A shared worker (the catalog's) also answers on two ports that others find by name in
// the WorkerRegistry: its service port (messages run on the SQL thread, in line with the
// SQL) and its control port (a liveness probe answered by a thread of its own, so that a
// long transaction is not taken for a dead worker).
class SqlWorker : public std::enable_shared_from_this<SqlWorker> {
 public:
  SqlWorker(std::shared_ptr<const DatabaseSpec> spec, const QString& threadName, bool withControl);
  ~SqlWorker();
  SqlWorker(const SqlWorker&) = delete;
  SqlWorker& operator=(const SqlWorker&) = delete;

  // Any thread. `job` runs on the SQL thread with the session; the tables it announced are
  // handed to every listener afterwards.
  void post(std::function<void(Session&)> job);

  // Listeners are called on the SQL thread with the tables each unit of work wrote; they
  // must only hand the set on (post it) and never block.
  int addListener(std::function<void(const TableSet&)> listener);
  void removeListener(int id);

  std::shared_ptr<WorkerPort> servicePort();
  std::shared_ptr<WorkerPort> controlPort();
  // Registers the service port under `name` and the control port under `name + "/control"`;
  // answers false (and registers nothing) when `name` is taken.
  bool registerAs(const QString& name);

 private:
  class ServicePort;
  class ControlPort;
  void announce(const TableSet& tables);
  friend std::shared_ptr<SqlWorker> sqlWorkerBehind(const std::shared_ptr<WorkerPort>& port);

  std::unique_ptr<Session> session_;  // used on the SQL thread only
  std::unique_ptr<core::SerialWorker> thread_;
  std::unique_ptr<core::SerialWorker> control_;
  std::shared_ptr<WorkerPort> servicePort_;
  std::shared_ptr<WorkerPort> controlPort_;
  QString registeredName_;
  QMutex listenersMutex_;
  std::map<int, std::function<void(const TableSet&)>> listeners_;
  int nextListener_ = 0;
};

// The service port of a worker that this process's SQL layer started; the way from a
// registry lookup back to the worker.
std::shared_ptr<SqlWorker> sqlWorkerBehind(const std::shared_ptr<WorkerPort>& port);

// Finds the worker registered under `serviceName` and connects to it, or starts one and
// registers it. A registered worker that does not answer within `connectTimeoutMs`, and
// whose control port does not answer a probe within `probeTimeoutMs`, is taken for dead:
// its registration is removed and the search starts over. Blocks; run it off the UI thread.
std::shared_ptr<SqlWorker> acquireSharedWorker(const std::shared_ptr<const DatabaseSpec>& spec,
                                               const QString& serviceName,
                                               int connectTimeoutMs = 1000,
                                               int probeTimeoutMs = 500);

}  // namespace vellora::database
