/*
 * Drives the playback controller, and at the end a lone player handle, against fake players, then
 * checks the resulting state and the commands the players recorded. The fixture supplies both the
 * file lookup and the player creation, so a test can slow seeks, hold a creation or take the
 * backend away before it opens an item. Tests that need a running video use open(), which waits
 * until it is ready and playing; those about races and failures call openItem() themselves.
 */
#include "app/views/video/video_playback_controller.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/video/video_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;
using views::VideoPlaybackController;
using views::VideoSourceFactory;
using Duration = std::chrono::microseconds;

// The order of the members matters: the factory's callbacks point into the fixture, and the
// controller is given the factory. Destruction runs the other way, so the controller goes first
// and the fixture last.
class VideoControllerTest : public ::testing::Test {
 protected:
  VideoControllerTest() {
    fixture.addFile(u"f:a"_qs, u"/lib/a.mp4"_qs);
    fixture.addFile(u"f:b"_qs, u"/lib/b.mp4"_qs);
  }

  void open(const QString& key) {
    await(controller.openItem(videoItem(key)));
    ASSERT_TRUE(spinUntil([&] {
      return controller.handle() && controller.handle()->state().ready &&
             controller.handle()->state().playing;
    }));
  }
  // The newest player made, so after a second open() it belongs to the second video. At least one
  // must exist, since back() needs a vector that is not empty.
  FakeVideoPlayer& player() { return *fixture.players.back(); }

  VideoFixture fixture;
  VideoSourceFactory sources{{fixture.locate(), nullptr, fixture.players_()}};
  VideoPlaybackController controller{sources};
};

TEST_F(VideoControllerTest, AVideoOpensPlayingAndTheSameKeyKeepsIt) {
  int changes = 0;
  QObject::connect(&controller, &VideoPlaybackController::changed, [&] { ++changes; });
  open(u"f:a"_qs);
  EXPECT_EQ(player().opened, std::vector<QString>{u"/lib/a.mp4"_qs});
  EXPECT_EQ(player().volumes, std::vector<int>{100});
  const auto& state = controller.handle()->state();
  EXPECT_EQ(state.duration, Duration(3s));
  EXPECT_DOUBLE_EQ(state.aspectRatio, 1280.0 / 720.0);
  EXPECT_GT(changes, 0);

  auto* handle = controller.handle();
  // The same pointer and a player count still at one show that the open video is reused, not
  // rebuilt.
  await(controller.openItem(videoItem(u"f:a"_qs)));
  EXPECT_EQ(controller.handle(), handle);
  EXPECT_EQ(fixture.players.size(), 1u);

  // A photo has nothing to play, so the handle goes. The fixture still owns a share of the player,
  // which lets its pause and disposal be checked afterwards.
  await(controller.openItem(photoItem(u"f:p"_qs)));
  EXPECT_EQ(controller.handle(), nullptr);
  EXPECT_EQ(controller.currentKey(), std::nullopt);
  EXPECT_TRUE(player().disposed);
  EXPECT_GE(player().pauses, 1);
}

TEST_F(VideoControllerTest, ADragOfAHundredPositionsSendsFewSeeksEndingAtTheLast) {
  // Copied into a player when it is made, so it has to be set before open().
  fixture.seekMs = 50;
  open(u"f:a"_qs);
  controller.startScrub(0us);
  EXPECT_FALSE(controller.handle()->state().playing);
  // The positions run in steps of 20 ms up to 2 s. Sent one at a time, seeks of 50 ms with a 5 ms
  // spin between positions come to about ten; the limit of 30 leaves room for a slow machine,
  // where the loop lasts longer and more seeks fit in.
  for (int i = 1; i <= 100; ++i) {
    controller.seekTo(Duration(i * 20'000));
    spin(5);
  }
  await(controller.endScrub(2'000'000us));
  const auto& seeks = player().seeks;
  EXPECT_LT(seeks.size(), 30u);
  EXPECT_EQ(seeks.back(), Duration(2'000'000));
  EXPECT_TRUE(controller.handle()->state().playing);  // it played before the drag
  EXPECT_EQ(controller.handle()->state().position, Duration(2'000'000));

  // Paused before the drag: stays paused.
  controller.togglePlay();
  ASSERT_FALSE(controller.handle()->state().playing);
  // Taken while paused, so a play() sent at the end of the scrub would show as a difference.
  const int plays = player().plays;
  controller.startScrub(1s);
  await(controller.endScrub(1s));
  EXPECT_EQ(player().plays, plays);
  EXPECT_FALSE(controller.handle()->state().playing);
}

TEST_F(VideoControllerTest, OnlyTheLastOfTwoQuickOpensKeepsAHandle) {
  // Players are held back so that the second open arrives while the first still has none.
  fixture.holdCreation = true;
  controller.openItem(videoItem(u"f:a"_qs));
  controller.openItem(videoItem(u"f:b"_qs));
  fixture.releaseCreations();
  ASSERT_TRUE(spinUntil([&] { return controller.handle() && controller.handle()->state().ready; }));
  EXPECT_EQ(controller.currentKey(), u"f:b"_qs);
  EXPECT_EQ(controller.handle()->source(), u"/lib/b.mp4"_qs);
  // Gives a late player for A time to appear or to be disposed before the live ones are counted.
  spin(50);
  // A's player was never made or was released; only B's opened.
  int live = 0;
  for (const auto& player : fixture.players) live += player->disposed ? 0 : 1;
  EXPECT_EQ(live, 1);
}

TEST_F(VideoControllerTest, SeekByStaysInsideTheVideo) {
  open(u"f:a"_qs);
  struct Case {
    Duration at;
    Duration delta;
    Duration expected;
  };
  // The clip lasts 3 s: 3 s - 5 s would be -2 s and stops at 0, 1 s + 5 s would be 6 s and stops
  // at 3 s, and 1 s - 500 ms lies inside and stays 500 ms.
  for (const Case& c : {Case{3s, -5s, 0s}, Case{1s, 5s, 3s}, Case{1s, -500ms, 500ms}}) {
    player().reportPosition(c.at);
    // With `seekMs` at 0 the fake seeks without the event loop, so the results can be read right
    // after the call.
    controller.seekBy(c.delta);
    EXPECT_EQ(player().seeks.back(), c.expected) << c.at.count() << " " << c.delta.count();
    EXPECT_EQ(controller.handle()->state().position, c.expected);
  }
}

TEST_F(VideoControllerTest, PlayAfterTheEndStartsFromZeroAndMuteCarriesToTheNextVideo) {
  open(u"f:a"_qs);
  // The event loop gets no turn before the checks, so the state has to follow the completed stream
  // at once.
  player().reachEnd();
  const auto& ended = controller.handle()->state();
  EXPECT_TRUE(ended.completed);
  EXPECT_FALSE(ended.playing);
  EXPECT_EQ(ended.position, ended.duration);
  controller.togglePlay();
  ASSERT_TRUE(spinUntil([&] { return controller.handle()->state().playing; }));
  // This is the player's whole record: opening sent no seek, and the replay sent one, back to
  // zero.
  EXPECT_EQ(player().seeks, std::vector<Duration>{0us});
  EXPECT_FALSE(controller.handle()->state().completed);

  controller.toggleMute();
  EXPECT_EQ(player().volumes.back(), 0);
  open(u"f:b"_qs);
  EXPECT_TRUE(controller.isMuted());
  // player() is now B's. Its whole list is a single 0, so the new video was not set to full volume
  // first and muted afterwards.
  EXPECT_EQ(player().volumes, std::vector<int>{0});
}

TEST_F(VideoControllerTest, FailuresEndAsFailedWithTheirLogLines) {
  LogCapture log;
  // No file for the key, a lookup that throws, a player error after opening.
  await(controller.openItem(videoItem(u"f:none"_qs)));
  EXPECT_TRUE(controller.hasFailed());
  EXPECT_TRUE(controller.isOpenFailed());
  await(controller.openItem(videoItem(u"f:boom"_qs)));
  EXPECT_TRUE(controller.hasFailed());
  // The file is known but its root is away, which has to count as a failed open too.
  fixture.addFile(u"f:away"_qs, u"/gone/x.mp4"_qs, /*available=*/false);
  await(controller.openItem(videoItem(u"f:away"_qs)));
  EXPECT_TRUE(controller.isOpenFailed());
  open(u"f:a"_qs);
  EXPECT_FALSE(controller.hasFailed());
  player().reportError();
  EXPECT_TRUE(controller.hasFailed());
  // Four failures, two lines: the unknown key and the absent root log nothing, while the lookup
  // that throws and the player's error log one each.
  EXPECT_EQ(log.lines, (QStringList{u"vídeo: falha ao abrir o arquivo de f:boom: disk on fire"_qs,
                                    u"vídeo: o libmpv avisou um erro"_qs}));
}

TEST_F(VideoControllerTest, WithoutTheBackEndOpeningEndsInErrorWithoutAPlayer) {
  fixture.backendReady = false;
  await(controller.openItem(videoItem(u"f:a"_qs)));
  // A handle is still there to carry the error in its state, although no player was made.
  ASSERT_NE(controller.handle(), nullptr);
  EXPECT_TRUE(controller.handle()->state().error);
  EXPECT_TRUE(controller.hasFailed());
  EXPECT_TRUE(fixture.players.empty());
}

TEST_F(VideoControllerTest, AVideoWithoutADurationIsShownOnceTheWaitEnds) {
  // Passed on as `durationOnOpen`, so the fake publishes its size but no duration.
  fixture.duration.reset();
  await(controller.openItem(videoItem(u"f:a"_qs)));
  ASSERT_NE(controller.handle(), nullptr);
  EXPECT_TRUE(controller.handle()->state().ready);  // after the 200 ms wait of the fixture
  EXPECT_FALSE(controller.hasFailed());
}

TEST_F(VideoControllerTest, NothingIsPublishedOrToldAfterDispose) {
  fixture.holdCreation = true;
  int changes = 0;
  QObject::connect(&controller, &VideoPlaybackController::changed, [&] { ++changes; });
  controller.openItem(videoItem(u"f:a"_qs));
  controller.dispose();
  // Counted after dispose(), which may itself tell of a change; what is checked is that nothing
  // follows.
  const int before = changes;
  // The held creation resumes only now, with the controller already disposed, so a player made
  // this late must be disposed as well.
  fixture.releaseCreations();
  spin(300);
  EXPECT_EQ(changes, before);
  EXPECT_EQ(controller.handle(), nullptr);
  for (const auto& player : fixture.players) EXPECT_TRUE(player->disposed);
}

TEST(VideoPlayerHandleTest, ADisposedHandlePublishesNothingAndDisposesOnce) {
  VideoFixture fixture;
  auto handle = std::make_shared<views::VideoPlayerHandle>(u"/x.mp4"_qs, fixture.players_());
  int states = 0;
  auto listening = handle->states().listen([&](const views::VideoPlaybackState&) { ++states; });
  await(handle->open());
  // Counted before disposal, so the comparison at the end covers both dispose() calls, the direct
  // updateState() and the position the player reports late.
  const int opened = states;
  EXPECT_GT(opened, 0);
  auto& player = *fixture.players.back();
  await(handle->dispose());
  await(handle->dispose());
  EXPECT_TRUE(player.disposed);
  handle->updateState([](views::VideoPlaybackState& s) { s.playing = true; });
  player.reportPosition(std::chrono::seconds(1));
  EXPECT_EQ(states, opened);
  EXPECT_EQ(handle->videoSurface(), nullptr);
}

}  // namespace
}  // namespace vellora::testing
