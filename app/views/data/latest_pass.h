#pragma once

#include "app/core/worker.h"
#include "app/views/data/feed.h"

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vellora::views {

// A pass over a whole list (a million items) run on a pool thread, one at a time, with the
// latest input winning: input that comes while a pass runs waits (only the newest is kept),
// and the running pass's result, superseded by it, is dropped. Results and errors come back
// on the thread that submitted. The inputs are shared values: a pass copies none of them,
// and the last reference to an input goes on the pool thread. stop() drops whatever is
// still in flight. UI thread only.
template <typename In, typename Out>
class LatestPass {
 public:
  using Job = std::function<Out(const In&)>;

  LatestPass(QThreadPool* pool, Job job, std::function<void(const Out&)> onResult,
             std::function<void(std::exception_ptr)> onError)
      : state_(std::make_shared<State>()) {
    state_->pool = pool;
    state_->job = std::move(job);
    state_->onResult = std::move(onResult);
    state_->onError = std::move(onError);
  }
  LatestPass(const LatestPass&) = delete;
  LatestPass& operator=(const LatestPass&) = delete;
  ~LatestPass() { stop(); }

  void submit(In input) {
    state_->pending.emplace(std::move(input));
    pump(state_);
  }
  void stop() {
    state_->stopped = true;
    state_->pending.reset();
  }
  bool running() const { return state_->running; }

 private:
  struct State {
    QThreadPool* pool = nullptr;
    Job job;
    std::function<void(const Out&)> onResult;
    std::function<void(std::exception_ptr)> onError;
    std::optional<In> pending;
    bool running = false;
    bool stopped = false;
  };

  static void pump(const std::shared_ptr<State>& state) {
    if (state->stopped || state->running || !state->pending) return;
    state->running = true;
    In input = std::move(*state->pending);
    state->pending.reset();
    auto pass = run(state, std::move(input));  // runs on by itself; clears `running`
  }

  static QCoro::Task<> run(std::shared_ptr<State> state, In input) {
    std::optional<Out> out;
    std::exception_ptr error;
    try {
      auto pass = core::runIn(state->pool,
                              [job = state->job, input = std::move(input)] { return job(input); });
      out.emplace(co_await std::move(pass));
    } catch (...) {
      error = std::current_exception();
    }
    state->running = false;
    if (state->stopped) co_return;
    if (!state->pending) {
      if (out) {
        state->onResult(*out);
      } else {
        state->onError(error);
      }
    }
    pump(state);
  }

  std::shared_ptr<State> state_;
};

// A feed whose values are worked out from those of `input` by a pass on a pool thread, the
// latest input winning (LatestPass). Input errors pass straight on.
template <typename In, typename Out>
Feed<Out> passOnWorker(Feed<In> input, QThreadPool* pool, std::function<Out(const In&)> pass) {
  return Feed<Out>([input, pool, pass](typename Feed<Out>::Sink sink) mutable {
    auto runner = std::make_shared<LatestPass<In, Out>>(
        pool, pass, [sink](const Out& out) { sink->value(out); },
        [sink](std::exception_ptr e) { sink->error(std::move(e)); });
    auto inputs = std::make_shared<core::Subscription>(
        input.listen([runner](const In& in) { runner->submit(in); },
                     [sink](std::exception_ptr e) { sink->error(std::move(e)); }));
    return core::Subscription([runner, inputs] {
      inputs->cancel();
      runner->stop();
    });
  });
}

}  // namespace vellora::views
