/*
 * Sends a table of calls over the appearance channel and checks the reply, the current appearance
 * and the application palette after each. The appearance carries over from row to row, so the
 * order matters: the "keeps dark" rows mean something only because the first row has set dark.
 */
#include "engine/method_channel.h"
#include "host/appearance_channel.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

using namespace vellora::engine;
using vellora::host::AppearanceChannel;
using vellora::testing::await;

namespace {

struct Case {
  const char* name;
  QString method;
  QVariant argument;
  bool implemented;
  AppearanceChannel::Appearance expected;  // appearance after the call
};

TEST(AppearanceChannelTest, SetTable) {
  ChannelRegistry registry;
  MethodChannel channel("vellora/appearance", &registry);
  channel.setMethodCallHandler(&AppearanceChannel::handle);
  using A = AppearanceChannel::Appearance;
  // Under "set", the exact text "dark" gives dark and other text gives light. An argument that is
  // not text, or another method, is answered as not implemented and changes nothing.
  const std::vector<Case> cases{
      {"dark", "set", QStringLiteral("dark"), true, A::dark},
      {"integer keeps dark", "set", 1, false, A::dark},
      {"no argument keeps dark", "set", QVariant(), false, A::dark},
      {"other method keeps dark", "get", QStringLiteral("light"), false, A::dark},
      {"capitals are light", "set", QStringLiteral("DARK"), true, A::light},
      {"dark again", "set", QStringLiteral("dark"), true, A::dark},
      {"leading space is light", "set", QStringLiteral(" dark"), true, A::light},
      {"any text is light", "set", QStringLiteral("sepia"), true, A::light},
      {"empty text is light", "set", QString(""), true, A::light},
  };
  for (const Case& c : cases) {
    const MethodReply reply = await(channel.invokeMethod(c.method, c.argument));
    if (c.implemented) {
      EXPECT_EQ(reply, MethodReply::success()) << c.name;
    } else {
      EXPECT_TRUE(reply.isNotImplemented()) << c.name;
    }
    EXPECT_EQ(AppearanceChannel::current(), c.expected) << c.name;
    // Lightness runs from 0 to 255, so 128 splits dark window colours from light ones.
    const bool darkPalette = QApplication::palette().color(QPalette::Window).lightness() < 128;
    EXPECT_EQ(darkPalette, c.expected == A::dark) << c.name;
  }
}

}  // namespace
