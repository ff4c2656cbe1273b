/*
 * Runs one database session on its own thread and lets clients share that worker through named
 * ports. A posted job gets the session, and the tables it announced then reach the listeners on
 * the same thread. Clients of a shared database call acquireSharedWorker, which looks the name up,
 * tests the worker behind it and otherwise starts and registers a new one. Ports refer to their
 * worker weakly, so a registration does not keep it alive.
 */
#include "app/database/sql_worker.h"

#include "app/core/worker.h"

#include <QThread>

namespace vellora::database {

using namespace Qt::StringLiterals;

class SqlWorker::ServicePort final : public WorkerPort {
 public:
  // The worker owns this port, so a strong pointer back would form a cycle and its destructor
  // would never run.
  explicit ServicePort(std::weak_ptr<SqlWorker> worker) : worker_(std::move(worker)) {}
  void send(std::function<void()> message) override {
    if (auto worker = worker_.lock()) {
      // The message takes its turn among the SQL jobs, so a reply also shows that the jobs queued
      // before it are done.
      worker->post([message = std::move(message)](Session&) { message(); });
    }
  }
  std::shared_ptr<SqlWorker> worker() const { return worker_.lock(); }

 private:
  std::weak_ptr<SqlWorker> worker_;
};

class SqlWorker::ControlPort final : public WorkerPort {
 public:
  explicit ControlPort(std::weak_ptr<SqlWorker> worker) : worker_(std::move(worker)) {}
  void send(std::function<void()> message) override {
    auto worker = worker_.lock();
    if (!worker || !worker->control_) return;
    QThread* sql = worker->thread_->thread();
    worker->control_->post([sql, message = std::move(message)] {
      // The reply comes from the control thread but depends on the SQL thread still running, so a
      // busy worker answers and a stopped one stays silent.
      if (sql->isRunning()) message();
    });
  }

 private:
  std::weak_ptr<SqlWorker> worker_;
};

SqlWorker::SqlWorker(std::shared_ptr<const DatabaseSpec> spec, const QString& threadName,
                     bool withControl)
    : session_(std::make_unique<Session>(std::move(spec))),
      thread_(std::make_unique<core::SerialWorker>(threadName)) {
  if (withControl) control_ = std::make_unique<core::SerialWorker>(threadName + u"/control"_s);
  session_->setAnnouncer([this](const TableSet& tables) { announce(tables); });
}

SqlWorker::~SqlWorker() {
  if (!registeredName_.isEmpty()) {
    // Removal is by name and port together, so a worker that has since taken the name keeps its
    // registration.
    WorkerRegistry::instance().removePortIf(registeredName_, servicePort_);
    WorkerRegistry::instance().removePortIf(registeredName_ + u"/control"_s, controlPort_);
  }
  // Work already posted still runs; then the file is closed on the thread that used it.
  Session* session = session_.get();
  thread_->post([session] { session->close(); });
  // Posted jobs hold a raw Session pointer, so the thread has to end here, while session_ still
  // exists.
  thread_.reset();
  control_.reset();
}

void SqlWorker::post(std::function<void(Session&)> job) {
  Session* session = session_.get();
  thread_->post([session, job = std::move(job)] {
    job(*session);
    // Flushing after the job means listeners hear of its tables once the job has returned.
    session->flushAnnouncements();
  });
}

void SqlWorker::announce(const TableSet& tables) {
  // The lock is held during the calls, so a listener must not add or remove listeners itself: the
  // mutex is not recursive and would deadlock. In return, no listener runs once removeListener has
  // returned.
  QMutexLocker lock(&listenersMutex_);
  for (auto& [id, listener] : listeners_) listener(tables);
}

int SqlWorker::addListener(std::function<void(const TableSet&)> listener) {
  QMutexLocker lock(&listenersMutex_);
  const int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void SqlWorker::removeListener(int id) {
  QMutexLocker lock(&listenersMutex_);
  listeners_.erase(id);
}

std::shared_ptr<WorkerPort> SqlWorker::servicePort() {
  // Needs a worker already owned by a shared_ptr, hence not created in the constructor, where
  // weak_from_this() is still empty. The port is kept because the destructor compares
  // registrations with this very object.
  if (!servicePort_) servicePort_ = std::make_shared<ServicePort>(weak_from_this());
  return servicePort_;
}

std::shared_ptr<WorkerPort> SqlWorker::controlPort() {
  if (!controlPort_ && control_) {
    controlPort_ = std::make_shared<ControlPort>(weak_from_this());
  }
  return controlPort_;
}

bool SqlWorker::registerAs(const QString& name) {
  auto& registry = WorkerRegistry::instance();
  if (!registry.registerPort(name, servicePort())) return false;
  // Set only after success: a worker that lost the name has nothing to unregister when it is
  // destroyed.
  registeredName_ = name;
  if (auto control = controlPort()) {
    // A control name left behind by a dead worker gives way to the live one.
    registry.removePort(name + u"/control"_s);
    registry.registerPort(name + u"/control"_s, control);
  }
  return true;
}

std::shared_ptr<SqlWorker> sqlWorkerBehind(const std::shared_ptr<WorkerPort>& port) {
  // A null port or one of another type gives nullptr, and so does a service port whose worker is
  // gone.
  if (auto* service = dynamic_cast<SqlWorker::ServicePort*>(port.get())) return service->worker();
  return nullptr;
}

std::shared_ptr<SqlWorker> acquireSharedWorker(const std::shared_ptr<const DatabaseSpec>& spec,
                                               const QString& serviceName, int connectTimeoutMs,
                                               int probeTimeoutMs) {
  auto& registry = WorkerRegistry::instance();
  const QString controlName = serviceName + u"/control"_s;
  for (;;) {
    if (auto port = registry.lookup(serviceName)) {
      if (waitForReply(*port, connectTimeoutMs)) {
        if (auto worker = sqlWorkerBehind(port)) return worker;
        // It answered but is shutting down (or is none of ours): it gives way shortly.
        registry.removePortIf(serviceName, port);
        QThread::msleep(5);
        continue;
      }
      auto control = registry.lookup(controlName);
      // Silence on the service port may only mean a long transaction, so the control port decides.
      // With the default timeouts a dead worker is given up after about 1000 + 500 ms, while a
      // busy one is waited for round after round.
      const bool alive = control && waitForReply(*control, probeTimeoutMs);
      if (!alive) {
        registry.removePortIf(serviceName, port);
        if (control) registry.removePortIf(controlName, control);
      }
      continue;
    }
    auto worker = std::make_shared<SqlWorker>(spec, serviceName, /*withControl=*/true);
    // Another client registered first: this worker exits at once and the next look finds
    // the registered one.
    if (worker->registerAs(serviceName)) return worker;
  }
}

}  // namespace vellora::database
