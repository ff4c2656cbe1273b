// The double-tap rule: a second tap within 300 ms and 100 px is a double, anything later or
// farther is a new first tap.

#include "app/kit/mg/double_tap_detector.h"

#include <gtest/gtest.h>

namespace vellora::kit {
namespace {

TEST(MgDoubleTapDetectorTest, TellsADoubleTapFromTwoTapsAtTheLimits) {
  struct Case {
    const char* name;
    qint64 secondMs;
    QPointF secondAt;
    bool isDouble;
  };
  const Case cases[] = {
      {"299 ms, 100 px", 299, {110, 10}, true},
      {"300 ms, 60/80 px diagonal", 300, {70, 90}, true},
      {"301 ms", 301, {10, 10}, false},
      {"101 px", 10, {111, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int doubles = 0;
    MgDoubleTapDetector detector([&] { ++doubles; });
    EXPECT_FALSE(detector.tap(1000, {10, 10}));
    EXPECT_EQ(detector.tap(1000 + c.secondMs, c.secondAt), c.isDouble);
    EXPECT_EQ(doubles, c.isDouble ? 1 : 0);
  }
}

TEST(MgDoubleTapDetectorTest, ATapAfterADoubleStartsANewPair) {
  int doubles = 0;
  MgDoubleTapDetector detector([&] { ++doubles; });
  detector.tap(0, {0, 0});
  EXPECT_TRUE(detector.tap(100, {0, 0}));
  EXPECT_FALSE(detector.tap(200, {0, 0}));
  EXPECT_TRUE(detector.tap(300, {0, 0}));
  // Too late for the pair, but the late tap is itself a first tap.
  EXPECT_FALSE(detector.tap(400, {0, 0}));
  EXPECT_FALSE(detector.tap(701, {0, 0}));
  EXPECT_TRUE(detector.tap(800, {0, 0}));
  EXPECT_EQ(doubles, 3);
}

}  // namespace
}  // namespace vellora::kit
