// The real Vellora on a private X server, driven as a user drives it: windows placed and
// keys sent with xdotool, screens taken with ffmpeg. A failed case leaves a screenshot and the
// app's stderr in the artifacts folder.

#include "tests/e2e/e2e_support.h"

namespace vellora::e2e {
namespace {

struct PlacementCase {
  const char* name;
  std::optional<QRect> stored;
  QRect expected;
};

class WindowPlacementTest : public EndToEndTest,
                            public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(WindowPlacementTest, OpensWhereItWasLeftOrCentredWhenThatCannotBeSeen) {
  const PlacementCase& c = GetParam();
  if (c.stored) storeBounds(home, *c.stored);
  VelloraApp& app = launch();
  ASSERT_TRUE(app.window());
  EXPECT_EQ(session->geometry(*app.window()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, WindowPlacementTest,
    ::testing::Values(PlacementCase{"nothing_stored", std::nullopt, kCentred},
                      PlacementCase{"stored_on_screen", QRect(100, 80, 1000, 700),
                                    QRect(100, 80, 1000, 700)},
                      PlacementCase{"stored_far_outside", QRect(5000, 4000, 800, 600), kCentred}),
    [](const auto& info) { return std::string(info.param.name); });

// A window the user moves and resizes is saved there (after the moves settle) and the next
// start opens it at exactly those bounds.
TEST_F(EndToEndTest, AMovedWindowReopensWhereItWasLeft) {
  const QRect moved(200, 150, 1100, 700);
  {
    VelloraApp& first = launch();
    const QString window = first.window().value_or(QString());
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(session->xdotool(
        {"windowmove", "--sync", window, QString::number(moved.x()), QString::number(moved.y())}));
    ASSERT_TRUE(session->xdotool({"windowsize", "--sync", window, QString::number(moved.width()),
                                  QString::number(moved.height())}));
    ASSERT_TRUE(eventually([&] { return storedBounds(home) == moved; }))
        << "stored: " << (storedBounds(home) ? "other bounds" : "none");
    session->screenshot(artifactsDir() + QStringLiteral("/first-start.png"), moved);
    first.kill();
  }
  VelloraApp& second = launch();
  ASSERT_TRUE(second.window());
  EXPECT_EQ(session->geometry(*second.window()), moved);
}

}  // namespace
}  // namespace vellora::e2e
