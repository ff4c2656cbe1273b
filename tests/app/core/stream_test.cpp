/*
 * Tests a publisher that calls its listeners directly from publish, and a state holder that queues
 * events and handles them one after another in coroutines. Listeners collect what they receive, so
 * order, replay and cancelling show up as plain lists of numbers.
 */
#include "app/core/state_holder.h"

#include <qcoro/qcorotimer.h>
#include "app/core/stream.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::core;

namespace {

TEST(StreamTest, DeliversInOrderAndStopsAfterCancel) {
  Publisher<int> publisher;
  std::vector<int> seen;
  Subscription sub = publisher.stream().listen([&](const int& v) { seen.push_back(v); });
  publisher.publish(1);
  publisher.publish(2);
  sub.cancel();
  publisher.publish(3);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(publisher.listenerCount(), 0u);
}

TEST(StreamTest, ReplayingStreamHandsTheLatestValueFirst) {
  Publisher<int> publisher(/*replayLatest=*/true);
  publisher.publish(7);
  std::vector<int> seen;
  auto sub = publisher.stream().listen([&](const int& v) { seen.push_back(v); });
  publisher.publish(8);
  EXPECT_EQ(seen, (std::vector<int>{7, 8}));
}

TEST(StreamTest, ListenerMayCancelItselfWhileBeingCalled) {
  Publisher<int> publisher;
  int calls = 0;
  // Declared before listening so that the callback can refer to it and cancel while the publisher
  // is still calling it.
  Subscription sub;
  sub = publisher.stream().listen([&](const int&) {
    ++calls;
    sub.cancel();
  });
  publisher.publish(1);
  publisher.publish(2);
  EXPECT_EQ(calls, 1);
}

class Counter : public EventStateHolder<int, int> {
 public:
  Counter() : EventStateHolder(0) {}
  std::vector<int> order;

 protected:
  QCoro::Task<> onEvent(int delta) override {
    order.push_back(delta);
    // Event 1 waits longest. If events overlapped, 2 would be applied before it and the states
    // would be 2 and 3, not 1 and 3.
    co_await QCoro::sleepFor(std::chrono::milliseconds(delta == 1 ? 20 : 0));
    if (delta < 0) throw std::runtime_error("refused");
    emitState(state() + delta);
  }
};

TEST(StateHolderTest, EventsRunOneAtATimeAndEqualStatesAreNotPublished) {
  Counter counter;
  std::vector<int> states;
  auto sub = counter.states().listen([&](const int& s) { states.push_back(s); });
  counter.add(1);   // slow
  counter.add(-5);  // fails; must not block the next
  counter.add(0);   // no change: not published
  counter.add(2);
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return counter.order.size() == 4u; }));
  // The fourth entry is noted when the last event starts, before it emits, so it needs a little
  // longer to finish.
  vellora::testing::spin(30);
  EXPECT_EQ(counter.order, (std::vector<int>{1, -5, 0, 2}));
  EXPECT_EQ(states, (std::vector<int>{1, 3}));
}

}  // namespace
