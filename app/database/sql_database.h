#pragma once

#include "app/core/stream.h"
#include "app/core/worker.h"
#include "app/database/session.h"

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vellora::database {

class SqlWorker;

// How a database object reaches its file: what the database is, and whether its SQL worker
// is private to it or the one worker of the process registered under `serviceName`.
// Nothing opens until the first query.
struct DatabaseConnection {
  std::shared_ptr<const DatabaseSpec> spec;
  bool shared = false;
  QString serviceName;  // for a shared worker
};

namespace detail {

// The client side of a database object: where its work goes and where the change
// announcements of its worker arrive. Internal to SqlDatabase and WatchedQuery.
class Client : public std::enable_shared_from_this<Client> {
 public:
  explicit Client(DatabaseConnection connection);
  ~Client();

  // Any thread. Runs `job` on the SQL worker after every job submitted before it.
  void submit(std::function<void(Session&)> job);
  // Published on the thread that built the client.
  core::Stream<TableSet> updates() const { return updates_.stream(); }
  const DatabaseSpec& spec() const { return *connection_.spec; }
  std::shared_ptr<SqlWorker> worker() const;

 private:
  void attach(std::shared_ptr<SqlWorker> worker);

  const DatabaseConnection connection_;
  QObject* context_;  // lives on the client's thread; the announcements arrive through it
  core::Publisher<TableSet> updates_;
  mutable QMutex mutex_;
  std::shared_ptr<SqlWorker> worker_;
  int listenerId_ = -1;
  bool connecting_ = false;
  std::deque<std::function<void(Session&)>> pending_;
};

using core::detail::Outcome;

// Runs one unit of work on the SQL worker and resumes the awaiting coroutine on its own
// thread with the result or the exception.
template <typename R, typename F>
struct UnitAwaiter {
  std::shared_ptr<Client> client;
  F body;
  std::shared_ptr<Outcome<R>> outcome = std::make_shared<Outcome<R>>();

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> handle) {
    QPointer<QObject> context = new QObject();  // affinity: the awaiting thread
    client->submit(
        [body = std::move(body), outcome = outcome, context, handle](Session& session) mutable {
          auto unit = [&body](Session& s) {
            s.ensureOpen();
            return body(s);
          };
          outcome->capture(unit, session);
          // Watchers hear of the writes before the writer resumes.
          session.flushAnnouncements();
          core::detail::resumeThrough(context, handle);
        });
  }

  R await_resume() { return outcome->take(); }
};

template <typename T>
struct WatchState : std::enable_shared_from_this<WatchState<T>> {
  std::weak_ptr<Client> client;
  std::function<T(Session&)> body;
  TableSet tables;
  core::Publisher<T> results{/*replayLatest=*/true};
  core::Publisher<QString> errors;
  core::Subscription updates;
  bool running = false;
  bool again = false;

  void start() {
    if (running) {
      again = true;
      return;
    }
    auto target = client.lock();
    if (!target) return;
    running = true;
    QPointer<QObject> context = new QObject();
    std::weak_ptr<WatchState> weak = this->weak_from_this();
    target->submit([body = body, weak, context](Session& session) {
      auto outcome = std::make_shared<Outcome<T>>();
      auto unit = [&body](Session& s) {
        s.ensureOpen();
        return body(s);
      };
      outcome->capture(unit, session);
      QMetaObject::invokeMethod(
          context,
          [context, weak, outcome] {
            context->deleteLater();
            if (auto state = weak.lock()) state->finished(*outcome);
          },
          Qt::QueuedConnection);
    });
  }

  void finished(Outcome<T>& outcome) {
    running = false;
    if (outcome.error) {
      QString text;
      try {
        std::rethrow_exception(outcome.error);
      } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
      } catch (...) {
        text = QStringLiteral("unknown error");
      }
      errors.publish(text);
    } else {
      results.publish(*outcome.value);
    }
    if (again) {
      again = false;
      start();
    }
  }
};

}  // namespace detail

// A query that runs again whenever a table it reads is written (through any client of the
// same worker). Results arrive on the thread that created it; the latest one is replayed to
// new listeners. It stops when destroyed. Move-only.
template <typename T>
class WatchedQuery {
 public:
  WatchedQuery() = default;
  explicit WatchedQuery(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}

  core::Stream<T> results() const { return state_ ? state_->results.stream() : core::Stream<T>(); }
  // The text of each failed run.
  core::Stream<QString> errors() const {
    return state_ ? state_->errors.stream() : core::Stream<QString>();
  }
  const std::optional<T>& latest() const {
    static const std::optional<T> none;
    return state_ ? state_->results.latest() : none;
  }

 private:
  std::shared_ptr<detail::WatchState<T>> state_;
};

// The base of a database object: runs units of work on its SQL worker, one at a time in the
// order they were issued, and publishes which tables each unit wrote.
//
// Call from the app's event loop thread (any thread with an event loop works: results come
// back to the calling thread). A unit's body runs on the SQL worker thread: it must not touch
// UI objects, and it gets the Session to run statements with. The object must outlive every
// operation in flight. Non-copyable.
class SqlDatabase {
 public:
  virtual ~SqlDatabase();
  SqlDatabase(const SqlDatabase&) = delete;
  SqlDatabase& operator=(const SqlDatabase&) = delete;

  const QString& name() const;
  int schemaVersion() const;

  // One unit: `body(Session&)` runs on the worker (the file is opened and migrated first,
  // and an open failure fails the unit). Completes with its result or exception.
  template <typename F, typename R = std::invoke_result_t<F&, Session&>>
  QCoro::Task<R> run(F body) {
    detail::UnitAwaiter<R, F> awaiter{client_, std::move(body)};
    co_return co_await std::move(awaiter);
  }

  // One unit inside "BEGIN IMMEDIATE" ... "COMMIT TRANSACTION"; a body that throws rolls
  // back ("ROLLBACK TRANSACTION") and the exception reaches the caller.
  template <typename F, typename R = std::invoke_result_t<F&, Session&>>
  QCoro::Task<R> transaction(F body) {
    auto unit = [body = std::move(body)](Session& session) mutable -> R {
      return session.transaction([&]() -> R { return body(session); });
    };
    detail::UnitAwaiter<R, decltype(unit)> awaiter{client_, std::move(unit)};
    co_return co_await std::move(awaiter);
  }

  // The tables written by each unit of work of any client of this database's worker.
  core::Stream<TableSet> tableUpdates() const { return client_->updates(); }

  // Runs `body` now and again after every write to one of `tables`; see WatchedQuery.
  template <typename F, typename T = std::invoke_result_t<F&, Session&>>
  WatchedQuery<T> watch(TableSet tables, F body) {
    auto state = std::make_shared<detail::WatchState<T>>();
    state->client = client_;
    state->body = std::move(body);
    state->tables = tables;
    std::weak_ptr<detail::WatchState<T>> weak = state;
    state->updates = client_->updates().listen([weak](const TableSet& changed) {
      auto s = weak.lock();
      if (s && s->tables.intersects(changed)) s->start();
    });
    state->start();
    return WatchedQuery<T>(std::move(state));
  }

  // Tests: every statement the worker starts from now on is handed to `hook` (on the worker
  // thread). Opens the database.
  QCoro::Task<> setTraceHook(TraceHook hook);

 protected:
  explicit SqlDatabase(DatabaseConnection connection);
  const void* identity() const { return client_.get(); }

 private:
  std::shared_ptr<detail::Client> client_;
};

}  // namespace vellora::database
