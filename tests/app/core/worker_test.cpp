/*
 * Checks that SerialWorker runs posted jobs in posting order on its own thread, and that an
 * exception thrown by a job on a pool reaches the coroutine awaiting it.
 */
#include "app/core/worker.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace vellora::core;
using vellora::testing::await;

namespace {

TEST(WorkerTest, SerialWorkerRunsJobsInOrderOffTheCallingThread) {
  SerialWorker worker("test-worker");
  std::vector<int> order;
  QThread* ranOn = nullptr;
  for (int i = 0; i < 50; ++i) worker.post([&order, i] { order.push_back(i); });
  // Queued after the 50 posts, so once it is awaited order is complete and can be read here.
  const int answer = await(worker.run([&] {
    ranOn = QThread::currentThread();
    return 42;
  }));
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(order.size(), 50u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(ranOn, worker.thread());
}

TEST(WorkerTest, ExceptionsReachTheAwaitingCoroutine) {
  QThreadPool pool;
  EXPECT_THROW(await(runIn(&pool, []() -> int { throw std::runtime_error("boom"); })),
               std::runtime_error);
  await(runIn(&pool, [] {}));
}

}  // namespace
