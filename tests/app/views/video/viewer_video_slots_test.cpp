/*
 * Runs the viewer with the real video slots plugged in, while fake players record what they are
 * told to open, play, seek and mute. Keys sent to the strip pass through the viewer to the
 * playback controller and end up as entries in a fake player's lists, which the tests then read.
 * Effects on a player are awaited with spinUntil, as they may arrive only after the event loop has
 * run. The slots have to be in the window before the viewer is built, because the viewer gets them
 * from its page inputs.
 */
#include "app/views/video/viewer_video_slots.h"
#include "app/kit/qf/motion.h"
#include "app/views/video/viewer_video_controls.h"
#include "app/views/video/viewer_video_page.h"
#include "tests/app/views/video/video_fixture.h"
#include "tests/app/views/viewer/viewer_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;
using library::MediaKind;
using views::PlaybackViewerVideo;
using views::ViewerVideoControls;
using views::ViewerVideoPage;

// The viewer over the real video parts, with fake players behind them.
class ViewerVideoSlotsTest : public ::testing::Test {
 protected:
  // Motion is reduced so that paging from the video to a photo and back jumps without an
  // animation. The clip is registered under the video entry's own key, so opening that entry leads
  // to this path.
  ViewerVideoSlotsTest() {
    kit::QfMotion::setPlatformReduceMotion(true);
    fixture.addFile(video.key(), u"/lib/clip.mp4"_qs);
    window.videoSlots = views::makeViewerVideoSlots(sources);
  }
  ~ViewerVideoSlotsTest() override { kit::QfMotion::setPlatformReduceMotion(false); }

  views::VideoPlaybackController& controller() {
    auto* playback = dynamic_cast<PlaybackViewerVideo*>(&window.viewer->state().videoController());
    EXPECT_NE(playback, nullptr);
    return playback->controller();
  }
  ViewerVideoPage* videoPage() { return window.strip()->findChild<ViewerVideoPage*>(); }
  ViewerVideoControls* controls() {
    QWidget* bar = window.strip()->bottomBar();
    return bar ? bar->findChild<ViewerVideoControls*>() : nullptr;
  }

  library::MediaEntry video = viewer::item(1, MediaKind::video);
  VideoFixture fixture;
  // Built from the fixture, so it is declared after it. The window comes last and is therefore
  // destroyed first, taking its viewer down while the factory and the fake players still exist.
  views::VideoSourceFactory sources{{fixture.locate(), nullptr, fixture.players_()}};
  viewer::FakeWindow window;
};

TEST_F(ViewerVideoSlotsTest, TheOpenVideoPlaysInItsPageTakesTheKeysAndGoesWithTheViewer) {
  window.open({viewer::item(0), video, viewer::item(2)}, 1);
  ASSERT_TRUE(spinUntil([&] { return !fixture.players.empty() && fixture.players[0]->plays > 0; }));
  EXPECT_EQ(fixture.players[0]->opened, std::vector<QString>{u"/lib/clip.mp4"_qs});
  EXPECT_EQ(controller().currentKey(), video.key());
  ASSERT_NE(videoPage(), nullptr);
  EXPECT_TRUE(spinUntil([&] { return videoPage()->face() == ViewerVideoPage::Face::frame; }));
  ASSERT_NE(controls(), nullptr);
  EXPECT_FALSE(controls()->isEmpty());
  EXPECT_EQ(controls()->durationText(), u"0:03"_qs);

  // Space pauses, Option+Right seeks (to the end of a 3 s clip), M mutes the player.
  QTest::keyClick(window.strip(), Qt::Key_Space);
  EXPECT_TRUE(spinUntil([&] { return !controller().handle()->state().playing; }));
  QTest::keyClick(window.strip(), Qt::Key_Right, Qt::AltModifier);
  ASSERT_TRUE(spinUntil([&] { return !fixture.players[0]->seeks.empty(); }));
  EXPECT_EQ(fixture.players[0]->seeks.back(), 3s);
  QTest::keyClick(window.strip(), Qt::Key_M);
  EXPECT_TRUE(controller().isMuted());
  ASSERT_TRUE(spinUntil([&] { return fixture.players[0]->volumes.back() == 0; }));
  EXPECT_EQ(window.closes, 0);

  // A photo closes the video; back on it, a new player starts muted.
  QTest::keyClick(window.strip(), Qt::Key_Right);
  EXPECT_TRUE(spinUntil([&] { return fixture.players[0]->disposed; }));
  EXPECT_EQ(controller().currentKey(), std::nullopt);
  QTest::keyClick(window.strip(), Qt::Key_Left);
  ASSERT_TRUE(spinUntil([&] { return fixture.players.size() == 2 && fixture.players[1]->plays; }));
  // The first volume sent to the second player is checked, not the last, so a player that starts
  // loud and is muted afterwards fails here.
  EXPECT_EQ(fixture.players[1]->volumes.front(), 0);

  // The viewer goes: its controller is disposed and the player released.
  window.viewer.reset();
  EXPECT_TRUE(spinUntil([&] { return fixture.players[1]->disposed; }));
}

TEST_F(ViewerVideoSlotsTest, WithoutLibmpvNothingOpensThePageSaysSoAndThereIsNoBar) {
  window.list = {video};
  window.index = 0;
  // FakeWindow::open() builds the page and the viewer in one go, with no chance to set
  // videoUnavailable in between, so its steps are repeated here by hand.
  views::ViewerPage page = window.page();
  page.videoUnavailable = true;
  window.viewer = std::make_unique<views::ViewerView>(std::move(page), &window.root.window);
  window.viewer->setGeometry(0, 0, 1000, 700);
  window.root.window.show();
  window.viewer->show();
  QCoreApplication::processEvents();
  ASSERT_NE(videoPage(), nullptr);
  EXPECT_EQ(videoPage()->face(), ViewerVideoPage::Face::error);
  EXPECT_EQ(window.strip()->bottomBar(), nullptr);
  EXPECT_EQ(controller().currentKey(), std::nullopt);
  EXPECT_TRUE(fixture.players.empty());
}

}  // namespace
}  // namespace vellora::testing
