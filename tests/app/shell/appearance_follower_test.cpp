// The window appearance follower over a recording appearance channel.

#include "app/shell/appearance_follower.h"

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/library/host_bridges.h"
#include "tests/app/library/fake_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {

using namespace vellora;
using kit::QfBrightness;

void theme(QWidget* host, QfBrightness brightness) {
  kit::QfThemeScope::install(host,
                             kit::buildAppTheme(brightness, kit::QfPalette::fallback(brightness),
                                                kit::QfFontFamily::notoSans));
}

// Runs the event loop three times, so that work posted while one pass runs is still delivered by a
// later one.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(AppearanceFollowerTest, AppleSendsEachNewBrightnessOnceLinuxNothing) {
  const struct {
    const char* name;
    bool apple;
    QVariantList sent;
  } cases[] = {
      {"Apple", true, {"light", "dark"}},
      {"Linux", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new registry and host for each case, so calls recorded for Apple can't show up under
    // Linux.
    engine::ChannelRegistry registry;
    vellora::testing::FakeHost host(&registry, library::kAppearanceChannel);
    host.succeed("set", QVariant());
    QWidget window;
    // Set before the follower is built, so the window already reads as the case's platform when
    // the follower first looks at it.
    window.setProperty(kit::kApplePlatformProperty, c.apple);
    theme(&window, QfBrightness::light);
    shell::AppearanceFollower follower(&window, &registry);
    settle();
    theme(&window, QfBrightness::dark);
    settle();
    // A rebuild, and a new theme of the same brightness, send nothing more.
    follower.update();
    // Dark is installed a second time. With the first light, the first dark and update() that
    // makes four occasions to send, yet Apple expects two calls.
    theme(&window, QfBrightness::dark);
    settle();

    QVariantList sent;
    for (const auto& call : host.calls) {
      EXPECT_EQ(call.method, "set");
      sent << call.arguments;
    }
    EXPECT_EQ(sent, c.sent);
    // Without a send there is no last value, so Linux expects nullopt rather than the current
    // dark.
    EXPECT_EQ(follower.lastSent(),
              c.apple ? std::optional<QfBrightness>(QfBrightness::dark) : std::nullopt);
  }
}

}  // namespace
