#include "tests/app/library/library_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using vellora::testing::await;
using vellora::testing::LibraryRig;

// The service queues its actions: each one runs after the one before it has ended, and a
// failing action fails only its own caller.
TEST(LibraryServiceRig, ExclusiveActionsRunInOrderAndAFailureStaysWithItsCaller) {
  LibraryRig rig;
  auto& service = *rig.service;
  QStringList order;
  auto first = [&]() -> QCoro::Task<int> {
    order << "first";
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    throw std::runtime_error("boom");
    co_return 1;
  };
  auto second = [&]() -> QCoro::Task<int> {
    order << "second";
    co_return 2;
  };
  auto a = service.runExclusive(first);
  auto b = service.runExclusive(second);
  EXPECT_EQ(service.pendingActions(), 2);
  EXPECT_THROW(await(std::move(a)), std::runtime_error);
  EXPECT_EQ(await(std::move(b)), 2);
  EXPECT_EQ(order, (QStringList{"first", "second"}));
  EXPECT_EQ(service.pendingActions(), 0);
}
