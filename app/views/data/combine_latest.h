#pragma once

#include "app/views/data/feed.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellora::views {

namespace detail {

template <typename F, typename... Ts>
struct CombineState {
  F combine;
  std::tuple<std::optional<Ts>...> latest;
  std::vector<core::Subscription> inputs;

  bool complete() const {
    return std::apply([](const auto&... v) { return (v.has_value() && ...); }, latest);
  }
  auto apply() const {
    return std::apply([this](const auto&... v) { return combine(*v...); }, latest);
  }
};

}  // namespace detail

// The latest value of every input, combined: silent until each input has given a value,
// then one combined value per value of any input (the function gets the inputs' latest
// values in input order). Input errors, and a combining function that throws, reach the
// listener as errors; cancelling ends every input. Two to four inputs are used.
template <typename F, typename... Ts>
auto combineLatest(F combine, Feed<Ts>... inputs) -> Feed<std::invoke_result_t<F&, const Ts&...>> {
  static_assert(sizeof...(Ts) >= 2, "combine at least two feeds");
  using R = std::invoke_result_t<F&, const Ts&...>;
  using State = detail::CombineState<F, Ts...>;
  return Feed<R>([combine = std::move(combine),
                  inputs = std::make_tuple(inputs...)](typename Feed<R>::Sink sink) mutable {
    auto state = std::make_shared<State>(State{combine, {}, {}});
    std::weak_ptr<State> weak = state;
    auto combined = [weak, sink] {
      auto s = weak.lock();
      if (!s || !s->complete()) return;
      std::optional<R> out;
      try {
        out.emplace(s->apply());
      } catch (...) {
        sink->error(std::current_exception());
        return;
      }
      sink->value(*out);
    };
    auto listenTo = [&]<std::size_t... I>(std::index_sequence<I...>) {
      (state->inputs.push_back(std::get<I>(inputs).listen(
           [weak, combined](const auto& v) {
             if (auto s = weak.lock()) {
               std::get<I>(s->latest) = v;
               combined();
             }
           },
           [sink](std::exception_ptr e) { sink->error(std::move(e)); })),
       ...);
    };
    listenTo(std::index_sequence_for<Ts...>{});
    return core::Subscription([state] { state->inputs.clear(); });
  });
}

}  // namespace vellora::views
