#pragma once

#include "app/database/sql_database.h"
#include "app/views/data/feed.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vellora::views {

namespace detail {

template <typename T>
struct QueryWatch {
  database::SqlDatabase* db;
  std::function<T(database::Session&)> query;
  database::TableSet tables;
  typename Feed<T>::Sink sink;
  core::Subscription updates;
  int queued = 0;
  bool running = false;
  bool stopped = false;
};

template <typename T>
QCoro::Task<> runQueued(std::shared_ptr<QueryWatch<T>> watch);

// Starts the next queued run unless one is running.
template <typename T>
void pumpQuery(const std::shared_ptr<QueryWatch<T>>& watch) {
  if (watch->stopped || watch->running || watch->queued == 0) return;
  --watch->queued;
  watch->running = true;
  auto run = runQueued(watch);  // runs on by itself; clears `running` when it ends
}

template <typename T>
QCoro::Task<> runQueued(std::shared_ptr<QueryWatch<T>> watch) {
  std::optional<T> result;
  std::exception_ptr error;
  try {
    auto query = watch->db->run(watch->query);
    result.emplace(co_await std::move(query));
  } catch (...) {
    error = std::current_exception();
  }
  watch->running = false;
  if (watch->stopped) co_return;
  if (result) {
    watch->sink->value(*result);
  } else {
    watch->sink->error(error);
  }
  pumpQuery(watch);
}

}  // namespace detail

// Runs `query` on the database's worker when listened to, then once more for every reported
// change of one of `tables` (through any client of the same worker), and hands each result
// to the listener. Runs never overlap: a change reported while a run is going is queued and
// gets a run of its own afterwards, in order. A failed run hands its error to the listener
// and the feed goes on with the next change. The database must outlive the feed's runs.
template <typename F, typename T = std::invoke_result_t<F&, database::Session&>>
Feed<T> watchQueryOnTables(database::SqlDatabase& db, database::TableSet tables, F query) {
  database::SqlDatabase* target = &db;
  return Feed<T>([target, tables = std::move(tables),
                  query = std::function<T(database::Session&)>(std::move(query))](
                     typename Feed<T>::Sink sink) {
    auto watch = std::make_shared<detail::QueryWatch<T>>();
    watch->db = target;
    watch->query = query;
    watch->tables = tables;
    watch->sink = sink;
    std::weak_ptr<detail::QueryWatch<T>> weak = watch;
    watch->updates = target->tableUpdates().listen([weak](const database::TableSet& changed) {
      auto w = weak.lock();
      if (!w || !w->tables.intersects(changed)) return;
      ++w->queued;
      detail::pumpQuery(w);
    });
    watch->queued = 1;
    detail::pumpQuery(watch);
    return core::Subscription([watch] {
      watch->stopped = true;
      watch->updates.cancel();
    });
  });
}

}  // namespace vellora::views
