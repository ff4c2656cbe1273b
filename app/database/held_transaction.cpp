/*
 * Keeps one transaction open on the database worker while a coroutine feeds it statements. The
 * unit started by the constructor sits in serve() inside Session::transaction; each run() pushes a
 * job there and suspends until the job has run and resumed it. finish(), or the destructor,
 * records the decision through end(); serve() then drains what is still queued and returns that
 * decision, and close() makes later jobs fail instead of waiting.
 */
#include "app/database/held_transaction.h"

#include "app/core/worker.h"

#include <QMutexLocker>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <utility>

namespace vellora::database {

namespace detail {

void HeldChannel::push(Job job) {
  {
    QMutexLocker lock(&mutex_);
    if (!closed_) {
      jobs_.push_back(std::move(job));
      wake_.wakeAll();
      return;
    }
  }
  // Called with the lock released: the job may ask closeError(), which takes this same
  // non-recursive mutex.
  job(nullptr);
}

void HeldChannel::end(bool commit) {
  QMutexLocker lock(&mutex_);
  // The first decision stands; a later call cannot turn a commit into a rollback.
  if (!end_) end_ = commit;
  wake_.wakeAll();
}

bool HeldChannel::serve(Session& session) {
  for (;;) {
    Job job;
    {
      QMutexLocker lock(&mutex_);
      while (jobs_.empty() && !end_) wake_.wait(&mutex_);
      // The queue is looked at before end_, so with two jobs waiting and end(true) already set,
      // both jobs run before true is returned.
      if (jobs_.empty()) return *end_;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(&session);
  }
}

void HeldChannel::close(std::exception_ptr error) {
  std::deque<Job> left;
  {
    QMutexLocker lock(&mutex_);
    if (closed_) return;
    closed_ = true;
    error_ = error;
    left.swap(jobs_);
  }
  for (Job& job : left) job(nullptr);
}

std::exception_ptr HeldChannel::closeError() {
  QMutexLocker lock(&mutex_);
  return error_;
}

}  // namespace detail

namespace {

// Thrown through Session::transaction to make it roll back.
struct HeldRollbackRequest {};

QCoro::Task<> holdTransactionUnit(SqlDatabase& db, std::shared_ptr<detail::HeldChannel> channel) {
  std::exception_ptr failure;
  try {
    auto unit = db.run([channel](Session& session) {
      try {
        session.transaction([&] {
          // Only an exception makes the transaction roll back; this one is caught just outside, so
          // a requested rollback completes without an error.
          if (!channel->serve(session)) throw HeldRollbackRequest{};
        });
      } catch (const HeldRollbackRequest&) {
      }
    });
    co_await unit;
  } catch (...) {
    failure = std::current_exception();
  }
  // Also when the file could not even be opened: nothing may wait on a dead channel.
  channel->close(failure);
  if (failure) std::rethrow_exception(failure);
}

struct HeldJobAwaiter {
  std::shared_ptr<detail::HeldChannel> channel;
  std::function<void(Session&)> body;
  std::shared_ptr<core::detail::Outcome<void>> outcome =
      std::make_shared<core::detail::Outcome<void>>();

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> handle) {
    QPointer<QObject> context = new QObject();  // affinity: the awaiting thread
    auto ch = channel;
    channel->push(
        [body = std::move(body), outcome = outcome, context, handle, ch](Session* session) mutable {
          if (session) {
            outcome->capture(body, *session);
          } else if (auto error = ch->closeError()) {
            outcome->error = error;
          } else {
            outcome->error = std::make_exception_ptr(
                DatabaseException(QStringLiteral("the held transaction has already ended")));
          }
          core::detail::resumeThrough(context, handle);
        });
  }

  void await_resume() { outcome->take(); }
};

}  // namespace

HeldTransaction::HeldTransaction(SqlDatabase& db)
    : channel_(std::make_shared<detail::HeldChannel>()), unit_(holdTransactionUnit(db, channel_)) {}

HeldTransaction::~HeldTransaction() {
  if (!finished_) channel_->end(false);
}

QCoro::Task<> HeldTransaction::run(std::function<void(Session&)> body) {
  HeldJobAwaiter awaiter{channel_, std::move(body)};
  co_await awaiter;
}

QCoro::Task<> HeldTransaction::finish(bool commit) {
  // Set before end() so that the destructor sends no second decision.
  finished_ = true;
  channel_->end(commit);
  co_await unit_;
}

}  // namespace vellora::database
