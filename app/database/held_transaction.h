#pragma once

#include "app/database/session.h"
#include "app/database/sql_database.h"

#include <QMutex>
#include <QWaitCondition>

#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vellora::database {

namespace detail {

// The queue between a held transaction's owner and the worker unit that holds it open.
// Thread-safe.
class HeldChannel {
 public:
  // A job runs with the session, or with nullptr once the transaction has ended.
  using Job = std::function<void(Session*)>;

  void push(Job job);
  void end(bool commit);
  // Worker side: runs the jobs as they come until end(); answers whether to commit.
  bool serve(Session& session);
  // No more jobs run: queued and later ones get nullptr. `error` is why, when it failed.
  void close(std::exception_ptr error);
  std::exception_ptr closeError();

 private:
  QMutex mutex_;
  QWaitCondition wake_;
  std::deque<Job> jobs_;
  std::optional<bool> end_;
  bool closed_ = false;
  std::exception_ptr error_;
};

}  // namespace detail

// One transaction held open on a database's worker while an asynchronous action of the app
// runs: the statements handed to run() execute inside it in order, and every other unit of
// work for that worker (of any client) waits until it ends. It is for work that interleaves
// its statements with other asynchronous steps and must still commit all or nothing.
//
// The action must not await another unit of work of the same worker meanwhile: that unit
// waits behind the held transaction, which waits for the action. The database must outlive
// it. Use it from the thread that made it.
class HeldTransaction {
 public:
  // Queues the unit that opens the transaction ("BEGIN IMMEDIATE" once the units issued
  // before it have run).
  explicit HeldTransaction(SqlDatabase& db);
  // Without finish() the transaction rolls back: an abandoned action never commits half.
  ~HeldTransaction();
  HeldTransaction(const HeldTransaction&) = delete;
  HeldTransaction& operator=(const HeldTransaction&) = delete;

  // Runs `body` inside the transaction; completes with its exception when it throws (the
  // transaction stays open) or with the transaction's own failure when it could not begin.
  QCoro::Task<> run(std::function<void(Session&)> body);

  // Commits (or rolls back) and completes when the worker has done so; a failure to begin
  // or to commit is raised here.
  QCoro::Task<> finish(bool commit);

 private:
  std::shared_ptr<detail::HeldChannel> channel_;
  QCoro::Task<> unit_;
  bool finished_ = false;
};

}  // namespace vellora::database
