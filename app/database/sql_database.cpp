#include "app/database/sql_database.h"

#include "app/database/sql_worker.h"

#include <QThreadPool>

namespace vellora::database {

using namespace Qt::StringLiterals;
namespace detail {

Client::Client(DatabaseConnection connection)
    : connection_(std::move(connection)), context_(new QObject()) {}

Client::~Client() {
  std::shared_ptr<SqlWorker> worker;
  {
    QMutexLocker lock(&mutex_);
    worker = std::move(worker_);
  }
  // After this no announcement is posted to context_; the ones queued die with it.
  if (worker) worker->removeListener(listenerId_);
  delete context_;
}

std::shared_ptr<SqlWorker> Client::worker() const {
  QMutexLocker lock(&mutex_);
  return worker_;
}

void Client::attach(std::shared_ptr<SqlWorker> worker) {
  std::weak_ptr<Client> weak = weak_from_this();
  QPointer<QObject> context = context_;
  const int id = worker->addListener([weak, context](const TableSet& tables) {
    QMetaObject::invokeMethod(
        context,
        [weak, tables] {
          if (auto client = weak.lock()) client->updates_.publish(tables);
        },
        Qt::QueuedConnection);
  });
  QMutexLocker lock(&mutex_);
  listenerId_ = id;
  worker_ = std::move(worker);
  connecting_ = false;
  // Work issued while connecting goes first, in its order.
  while (!pending_.empty()) {
    worker_->post(std::move(pending_.front()));
    pending_.pop_front();
  }
}

void Client::submit(std::function<void(Session&)> job) {
  QMutexLocker lock(&mutex_);
  if (worker_) {
    worker_->post(std::move(job));
    return;
  }
  pending_.push_back(std::move(job));
  if (connecting_) return;
  connecting_ = true;
  if (!connection_.shared) {
    lock.unlock();
    attach(std::make_shared<SqlWorker>(connection_.spec, u"vellora-sql/"_s + connection_.spec->name,
                                       /*withControl=*/false));
    return;
  }
  // Finding (or starting) the shared worker may wait on timeouts: not on this thread. The
  // worker comes back through the client's own thread, so that the client is only ever
  // used (and released) there.
  std::weak_ptr<Client> weak = weak_from_this();
  QPointer<QObject> context = context_;
  auto spec = connection_.spec;
  auto serviceName = connection_.serviceName;
  QThreadPool::globalInstance()->start([weak, context, spec, serviceName] {
    if (weak.expired()) return;
    std::shared_ptr<SqlWorker> worker = acquireSharedWorker(spec, serviceName);
    QMetaObject::invokeMethod(
        context,
        [weak, worker = std::move(worker)]() mutable {
          if (auto client = weak.lock()) client->attach(std::move(worker));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace detail

SqlDatabase::SqlDatabase(DatabaseConnection connection)
    : client_(std::make_shared<detail::Client>(std::move(connection))) {}

SqlDatabase::~SqlDatabase() = default;

const QString& SqlDatabase::name() const {
  return client_->spec().name;
}

int SqlDatabase::schemaVersion() const {
  return client_->spec().schemaVersion;
}

QCoro::Task<> SqlDatabase::setTraceHook(TraceHook hook) {
  // A named task: GCC 12 destroys temporaries of a co_await expression twice.
  auto unit = run([hook = std::move(hook)](Session& session) { session.setTraceHook(hook); });
  co_await std::move(unit);
}

}  // namespace vellora::database
