/*
 * Tests the free functions that send the app's brightness and copied files to the host, each from
 * both ends. A FakeHost or an empty registry shows how failures are handled, and the real host
 * handlers then show the effect, read back from AppearanceChannel::current() and the system
 * clipboard. Both of those are global to the process, so what one test leaves there is still set
 * for the next.
 */
#include "app/library/host_bridges.h"
#include "host/appearance_channel.h"
#include "host/plugins/pasteboard_plugin.h"
#include "host/plugins/plugins.h"
#include "tests/app/library/fake_host.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

using namespace vellora::library;
using vellora::engine::MethodReply;
using vellora::host::AppearanceChannel;
using vellora::testing::await;
using vellora::testing::FakeHost;
using vellora::testing::LogCapture;

namespace {

TEST(HostAppearance, AHostWithoutTheChannelIsIgnored) {
  vellora::engine::ChannelRegistry registry;
  // Nothing handles the channel yet, so this call must simply finish. It is also why one call is
  // expected below, not two: the fake host only saw "light".
  await(setHostAppearance(&registry, vellora::kit::QfBrightness::dark));
  FakeHost host(&registry, kAppearanceChannel);
  host.reply("set", MethodReply::error("failed"));
  await(setHostAppearance(&registry, vellora::kit::QfBrightness::light));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].arguments, QVariant("light"));
}

TEST(HostAppearance, TheHostTakesTheBrightness) {
  vellora::engine::ChannelRegistry registry;
  registry.setHandler(kAppearanceChannel, &AppearanceChannel::handle);
  // Both values are set in turn, so at least one of the checks needs a real change, whatever the
  // state was before.
  await(setHostAppearance(&registry, vellora::kit::QfBrightness::dark));
  EXPECT_EQ(AppearanceChannel::current(), AppearanceChannel::Appearance::dark);
  await(setHostAppearance(&registry, vellora::kit::QfBrightness::light));
  EXPECT_EQ(AppearanceChannel::current(), AppearanceChannel::Appearance::light);
}

TEST(Pasteboard, FailuresAreLoggedAndAnsweredFalse) {
  LogCapture log;
  vellora::engine::ChannelRegistry registry;
  EXPECT_FALSE(await(writeFilesToPasteboard(&registry, {"/p/a.jpg"})));
  FakeHost host(&registry, kPasteboardChannel);
  host.reply("writeFiles", MethodReply::error("args", QStringLiteral("no files")));
  EXPECT_FALSE(await(writeFilesToPasteboard(&registry, {"/p/a.jpg"})));
  // Success is judged by the kind of reply, not its value: a null success counts as true. It adds
  // no log line, which leaves two lines for three calls.
  host.succeed("writeFiles", QVariant());
  EXPECT_TRUE(await(writeFilesToSystemPasteboard(&registry, {"/p/a.jpg", "/p/b c.mov"})));
  EXPECT_EQ(host.calls.back().arguments, QVariant(QVariantList{"/p/a.jpg", "/p/b c.mov"}));
  EXPECT_EQ(log.lines, QStringList({"ações: falha ao copiar os arquivos: o canal não respondeu",
                                    "ações: falha ao copiar os arquivos: args no files"}));
}

TEST(Pasteboard, TheHostPutsTheFilesOnTheClipboard) {
  vellora::engine::ChannelRegistry registry;
  vellora::engine::PluginRegistry plugins(&registry);
  vellora::host::plugins::registerPasteboard(plugins.registrarForPlugin("pasteboard"));
  ASSERT_TRUE(await(writeFilesToPasteboard(&registry, {"/p/a.jpg", "/p/b c.mov"})));
  // The clipboard owns this object and may drop it when its contents change, so it is read in full
  // before the next write.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->urls(),
            QList<QUrl>({QUrl::fromLocalFile("/p/a.jpg"), QUrl::fromLocalFile("/p/b c.mov")}));
  // The first line names the operation and each further line holds one file as an encoded URL, so
  // the space in "b c.mov" becomes %20. There is no newline at the end.
  EXPECT_EQ(data->data("x-special/gnome-copied-files"),
            QByteArray("copy\nfile:///p/a.jpg\nfile:///p/b%20c.mov"));
  EXPECT_FALSE(await(writeFilesToPasteboard(&registry, {})));  // nothing to copy: "args"
}

}  // namespace
