/*
 * Checks how the bridge turns the replies of a method channel into typed results. In the first
 * fixture a fake host sits on the same registry as the bridge: a test sets one reply per method,
 * awaits a bridge call, and compares the result or the arguments that the fake recorded. Error
 * replies, and lists whose length does not fit the request, end as empty results, while a reply of
 * the wrong outer type throws HostReplyError. The second fixture puts a real media channel behind
 * the same registry and works on real files.
 */
#include "app/library/media_bridge.h"
#include "engine/method_channel.h"
#include "host/media_channel.h"
#include "tests/app/library/fake_host.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

using namespace vellora::library;
using vellora::engine::MethodReply;
using vellora::testing::await;
using vellora::testing::FakeHost;

namespace {

const QStringList kThreePaths{"/p/a.jpg", "/p/b.jpg", "/p/c.mov"};
// One empty entry for each of the three paths above, so the two lengths must change together.
const std::vector<std::optional<QString>> kNoTrash(3);

class MediaBridgeTest : public ::testing::Test {
 protected:
  // Declared before the bridge, which keeps its address; members are destroyed in reverse order,
  // so the registry outlives the bridge.
  vellora::engine::ChannelRegistry registry;
  MediaBridge bridge{&registry};
};

// No handler is registered here. List results still have one entry per item asked for, so two
// restore pairs give two false values and a caller can index the result by its own input.
TEST_F(MediaBridgeTest, AHostWithoutTheChannelGivesNothing) {
  EXPECT_EQ(await(bridge.trash(kThreePaths)), kNoTrash);
  EXPECT_EQ(await(bridge.restore({{"a", "b"}, {"c", "d"}})), std::vector<bool>({false, false}));
  EXPECT_EQ(await(bridge.reveal({"/p/a.jpg"})), false);
  EXPECT_EQ(await(bridge.pixels("/p/a.jpg", 64)), std::nullopt);
  EXPECT_EQ(await(bridge.thumbnailsFor("/p/a.jpg", {512, 256})), std::nullopt);
  EXPECT_EQ(await(bridge.probe(kThreePaths)), std::vector<std::optional<MediaProbe>>(3));
}

TEST_F(MediaBridgeTest, ErrorRepliesGiveNothing) {
  FakeHost host(&registry, MediaBridge::kChannel);
  for (const char* method : {"trash", "restore", "reveal", "pixels", "thumbnails", "probe"}) {
    host.reply(QString::fromLatin1(method), MethodReply::error("args"));
  }
  EXPECT_EQ(await(bridge.trash(kThreePaths)), kNoTrash);
  EXPECT_EQ(await(bridge.restore({{"a", "b"}})), std::vector<bool>({false}));
  EXPECT_FALSE(await(bridge.reveal({"/p/a.jpg"})));
  // The test above goes through pixels and probe; here hostPixels and probeRaw get the failure, so
  // both forms of each call are covered.
  EXPECT_EQ(await(bridge.hostPixels("/p/a.jpg", 64)), std::nullopt);
  EXPECT_EQ(await(bridge.thumbnailsFor("/p/a.jpg", {512})), std::nullopt);
  EXPECT_EQ(await(bridge.probeRaw(kThreePaths)), std::vector<std::optional<QVariantMap>>(3));
}

TEST_F(MediaBridgeTest, CallsCarryTheHostsArguments) {
  FakeHost host(&registry, MediaBridge::kChannel);
  host.succeed("thumbnails", QVariantList{QByteArray("j1")});
  host.succeed("restore", QVariantList{true});
  host.succeed("reveal", true);
  await(bridge.thumbnailsFor("/p/clip.MOV", {512}));
  await(bridge.restore({{"/t/files/a.jpg", "/p/a.jpg"}}));
  EXPECT_TRUE(await(bridge.revealFile("/p/a.jpg")));
  ASSERT_EQ(host.calls.size(), 3u);
  // The caller passes no video flag: the bridge derives it from the file name, and the upper-case
  // .MOV must count too.
  EXPECT_EQ(host.calls[0].arguments,
            QVariant(QVariantMap{
                {"path", "/p/clip.MOV"}, {"sizes", QVariantList{qint64(512)}}, {"video", true}}));
  // The first half of a pair is where the file lies now and the second is where it goes back to.
  // Swapping them would still compile, as both are strings.
  EXPECT_EQ(host.calls[1].arguments,
            QVariant(QVariantMap{{"items", QVariantList{QVariantMap{{"from", "/t/files/a.jpg"},
                                                                    {"to", "/p/a.jpg"}}}}}));
  // revealFile goes through the same host method as reveal, with its path wrapped in a list of
  // one.
  EXPECT_EQ(host.calls[2].arguments, QVariant(QVariantMap{{"paths", QVariantList{"/p/a.jpg"}}}));
}

// Results are matched to requests by position, so a list that is too short or too long cannot be
// assigned and is dropped whole. Here trash gets two entries for three paths, restore four for
// three, probe one for three and thumbnails one for two sizes; even the well-formed entries are
// not used.
TEST_F(MediaBridgeTest, ListsOfTheWrongLengthAreNotTrusted) {
  FakeHost host(&registry, MediaBridge::kChannel);
  host.succeed("trash", QVariantList{"/t/a.jpg", "/t/b.jpg"});
  host.succeed("restore", QVariantList{true, true, true, true});
  host.succeed("probe", QVariantList{QVariantMap{{"width", qint64(1)}}});
  host.succeed("thumbnails", QVariantList{QByteArray("only one")});
  EXPECT_EQ(await(bridge.trash(kThreePaths)), kNoTrash);
  EXPECT_EQ(await(bridge.restore({{"a", "b"}, {"c", "d"}, {"e", "f"}})),
            std::vector<bool>({false, false, false}));
  EXPECT_EQ(await(bridge.probe(kThreePaths)), std::vector<std::optional<MediaProbe>>(3));
  EXPECT_EQ(await(bridge.thumbnailsFor("/p/a.jpg", {512, 256})), std::nullopt);
}

// With the right length, a bad entry costs only its own position and its neighbours keep their
// values. Nothing is converted: the text "true" counts as false for restore, and the number 3 is
// no trash path.
TEST_F(MediaBridgeTest, EntriesOfAnotherTypeCountAsNothing) {
  FakeHost host(&registry, MediaBridge::kChannel);
  host.succeed("trash", QVariantList{"/t/a.jpg", QVariant(), qint64(3)});
  host.succeed("restore", QVariantList{true, "true", false});
  host.succeed("probe", QVariantList{QVariantMap{{"width", qint64(4)}}, "junk", QVariant()});
  EXPECT_EQ(await(bridge.trash(kThreePaths)),
            (std::vector<std::optional<QString>>{QStringLiteral("/t/a.jpg"), std::nullopt,
                                                 std::nullopt}));
  EXPECT_EQ(await(bridge.restore({{"a", "b"}, {"c", "d"}, {"e", "f"}})),
            std::vector<bool>({true, false, false}));
  const auto probes = await(bridge.probe(kThreePaths));
  ASSERT_EQ(probes.size(), 3u);
  ASSERT_TRUE(probes[0]);
  EXPECT_EQ(probes[0]->width, 4);
  EXPECT_EQ(probes[1], std::nullopt);
  EXPECT_EQ(probes[2], std::nullopt);
}

TEST_F(MediaBridgeTest, PixelBuffersMustMatchTheirSize) {
  FakeHost host(&registry, MediaBridge::kChannel);
  struct Case {
    const char* what;
    QVariant reply;
    bool accepted;
  };
  auto pixels = [](QVariant w, QVariant h, QVariant bytes) {
    return QVariant(QVariantMap{{"width", w}, {"height", h}, {"bytes", bytes}});
  };
  const Case cases[] = {
      {"2x2 with 16 bytes", pixels(qint64(2), qint64(2), QByteArray(16, 'x')), true},
      {"2x2 with 15 bytes", pixels(qint64(2), qint64(2), QByteArray(15, 'x')), false},
      {"2x2 with 17 bytes", pixels(qint64(2), qint64(2), QByteArray(17, 'x')), false},
      {"negative sides", pixels(qint64(-2), qint64(-2), QByteArray(16, 'x')), false},
      {"a product that overflows", pixels(qint64(1) << 62, qint64(4), QByteArray()), false},
      {"real width", pixels(2.0, qint64(2), QByteArray(16, 'x')), false},
      {"text bytes", pixels(qint64(2), qint64(2), QString(16, 'x')), false},
      {"null", QVariant(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.succeed("pixels", c.reply);
    const auto result = await(bridge.hostPixels("/p/a.jpg", 2));
    EXPECT_EQ(result.has_value(), c.accepted);
    if (result) {
      EXPECT_EQ(*result, (HostPixels{2, 2, QByteArray(16, 'x')}));
    }
  }
  // Each case made the same request, so looking at the last call is enough.
  EXPECT_EQ(host.calls.back().arguments,
            QVariant(QVariantMap{{"path", "/p/a.jpg"}, {"maxPixel", qint64(2)}}));
}

// Unlike an error reply, a success of the wrong shape is not turned into an empty result. The
// thumbnails list has the two entries that were asked for, so it passes the length rule and fails
// on the text entry; there one bad entry fails the whole call, unlike in trash, restore and probe.
TEST_F(MediaBridgeTest, RepliesOfAnotherTypeReachTheCaller) {
  FakeHost host(&registry, MediaBridge::kChannel);
  host.succeed("trash", QVariantMap{{"paths", "?"}});
  host.succeed("reveal", "yes");
  host.succeed("thumbnails", QVariantList{QByteArray("a"), "not bytes"});
  host.succeed("pixels", QVariantList{});
  EXPECT_THROW(await(bridge.trash(kThreePaths)), HostReplyError);
  EXPECT_THROW(await(bridge.reveal({"/p/a.jpg"})), HostReplyError);
  EXPECT_THROW(await(bridge.thumbnailsFor("/p/a.jpg", {512, 256})), HostReplyError);
  EXPECT_THROW(await(bridge.pixels("/p/a.jpg", 8)), HostReplyError);
}

// Null is the exception to the type rule for reveal: it means false, where the text "yes" above
// throws.
TEST_F(MediaBridgeTest, ANullRevealIsFalse) {
  FakeHost host(&registry, MediaBridge::kChannel);
  host.succeed("reveal", QVariant());
  EXPECT_FALSE(await(bridge.reveal({"/p/a.jpg"})));
}

// The real media channel of the host, on the same registry: the bridge's calls and the
// host's replies agree on their shapes.
class RealHostMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.setHandler(MediaBridge::kChannel, [this](const vellora::engine::MethodCall& call,
                                                      vellora::engine::MethodResult result) {
      host.handle(call, result);
    });
    folder = QDir::homePath() + QStringLiteral("/bridge");
    // Clears what an earlier run left, since the folder has a fixed name and mkpath also succeeds
    // on a folder that exists.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
  }
  vellora::engine::ChannelRegistry registry;
  vellora::host::MediaChannel host;
  MediaBridge bridge{&registry};
  QString folder;
};

TEST_F(RealHostMediaTest, ProbesThumbnailsAndPixelsOfRealFiles) {
  const QString jpeg = folder + QStringLiteral("/still.jpg");
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(jpeg, "JPEG"));
  const QString clip = folder + QStringLiteral("/clip.mp4");
  QProcess ffmpeg;
  // One second of a 64x48 test picture with a known creation time, which the probe below must
  // return as a duration of 1000 ms and a UTC date. The test needs ffmpeg on the PATH.
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t",
                "1", "-c:v", "mpeg4", "-metadata", "creation_time=2023-07-14T16:22:05Z", clip});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

  // The last path does not exist; it must give an empty entry without spoiling the other two.
  const auto probes = await(bridge.probe({jpeg, clip, folder + QStringLiteral("/none.jpg")}));
  ASSERT_EQ(probes.size(), 3u);
  ASSERT_TRUE(probes[0]);
  EXPECT_EQ(probes[0]->width, 64);
  EXPECT_EQ(probes[0]->height, 48);
  ASSERT_TRUE(probes[1]);
  EXPECT_EQ(probes[1]->takenAt, QDateTime(QDate(2023, 7, 14), QTime(16, 22, 5), Qt::UTC));
  EXPECT_EQ(probes[1]->durationMs, 1000);
  EXPECT_EQ(probes[2], std::nullopt);

  const auto thumbs = await(bridge.thumbnailsFor(jpeg, {32, 16}));
  ASSERT_TRUE(thumbs);
  ASSERT_EQ(thumbs->size(), 2);
  // Thumbnails come in the order of the sizes asked for, so index 1 is the one limited to 16
  // pixels on its longer side.
  const QImage small = QImage::fromData(thumbs->at(1));
  ASSERT_FALSE(small.isNull());
  EXPECT_LE(std::max(small.width(), small.height()), 16);

  const auto pixels = await(bridge.hostPixels(jpeg, 32));
  ASSERT_TRUE(pixels);
  EXPECT_LE(std::max(pixels->width, pixels->height), 32);
  // Four bytes per pixel with no padding between rows: a 32x24 result would have 3072 bytes.
  EXPECT_EQ(pixels->bytes.size(), pixels->width * pixels->height * 4);
}

TEST_F(RealHostMediaTest, TrashAndRestoreARealFile) {
  const QString path = folder + QStringLiteral("/gone.jpg");
  {
    // The inner block closes the file, so its bytes are written out before the bridge moves it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
  }
  const auto trashed = await(bridge.trash({path, folder + QStringLiteral("/missing.jpg")}));
  ASSERT_EQ(trashed.size(), 2u);
  ASSERT_TRUE(trashed[0]);
  EXPECT_FALSE(trashed[1]);
  EXPECT_FALSE(QFile::exists(path));
  // The returned string is the file's path inside the trash, which restore needs as its source.
  EXPECT_TRUE(QFile::exists(*trashed[0]));

  // The pair with an empty source fails alone; the valid pair beside it is still restored.
  EXPECT_EQ(await(bridge.restore({{*trashed[0], path}, {QString(), path}})),
            std::vector<bool>({true, false}));
  EXPECT_TRUE(QFile::exists(path));
}

}  // namespace
