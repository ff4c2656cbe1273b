/*
 * Checks what the viewer shows for a video and how input reaches playback: the clock's text, the
 * frame's box, the faces of the page, the control bar and the keys. The page and the bar are both
 * given the same controller, so a test opens an item there and then reads what each widget made of
 * it. The players are fakes from the fixture, while the widgets are real and sit in an English
 * window, so their labels can be compared as text.
 */
#include "app/kit/mg/media_slider.h"
#include "app/kit/qf/icon_button.h"
#include "app/views/video/playback_clock.h"
#include "app/views/video/viewer_video_controls.h"
#include "app/views/video/viewer_video_page.h"
#include "tests/app/views/video/video_fixture.h"
#include "tests/support/async.h"
#include "tests/support/english_root.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;
using views::ViewerVideoPage;
using Duration = std::chrono::microseconds;

// Fractions are cut, not rounded: 7,999,999 us is 0:07. Minutes get a leading zero only after
// hours: 61 s is 1:01, while 3725 s is 1 h, 2 min and 5 s, so 1:02:05.
TEST(PlaybackClockTest, WholeSecondsAsMinutesOrHours) {
  struct Case {
    Duration duration;
    const char* text;
  };
  for (const Case& c : {Case{0s, "0:00"}, Case{7'999'999us, "0:07"}, Case{61s, "1:01"},
                        Case{3599s, "59:59"}, Case{3725s, "1:02:05"}}) {
    EXPECT_EQ(views::formatPlaybackClock(c.duration), QString::fromUtf8(c.text));
  }
}

// At 16:9 a width of 1600 needs a height of 900, and the 100 left over is split into 50 above and
// below. A square is limited by the height instead: 1000 x 1000, with 300 on either side. Zero and
// negative aspects both count as unknown.
TEST(VideoFrameBoxTest, TheVideosAspectOr16By9WhenUnknown) {
  EXPECT_EQ(ViewerVideoPage::frameBox(QSize(1600, 1000), 0), QRect(0, 50, 1600, 900));
  EXPECT_EQ(ViewerVideoPage::frameBox(QSize(1600, 1000), -1), QRect(0, 50, 1600, 900));
  EXPECT_EQ(ViewerVideoPage::frameBox(QSize(1600, 1000), 1.0), QRect(300, 0, 1000, 1000));
}

class VideoPageTest : public ::testing::Test {
 protected:
  VideoPageTest() {
    fixture.addFile(u"f:a"_qs, u"/lib/a.mp4"_qs);
    root.window.resize(800, 600);
  }

  ViewerVideoPage* makePage(const QString& key, bool current, bool unavailable = false) {
    QImage still(160, 90, QImage::Format_RGB32);
    still.fill(Qt::red);
    // The window is the parent and deletes the page, so tests can hold plain pointers.
    auto* page = new ViewerVideoPage(
        {videoItem(key), &controller, still, current, [this] { ++systemPlayerOpens; }, unavailable},
        &root.window);
    page->resize(800, 500);
    return page;
  }

  EnglishRoot root;
  VideoFixture fixture;
  views::VideoSourceFactory sources{{fixture.locate(), nullptr, fixture.players_()}};
  views::VideoPlaybackController controller{sources};
  int systemPlayerOpens = 0;
};

TEST_F(VideoPageTest, WhileOpeningTheStillShowsAndTheBarWaitsAtZero) {
  // Keeps the item in its opening state, so the still and the waiting bar can be checked without a
  // race.
  fixture.holdCreation = true;
  ViewerVideoPage* page = makePage(u"f:a"_qs, true);
  views::ViewerVideoControls controls(&controller, &root.window);
  controller.openItem(videoItem(u"f:a"_qs));
  EXPECT_EQ(page->face(), ViewerVideoPage::Face::still);
  ASSERT_FALSE(controls.isEmpty());
  EXPECT_FALSE(controls.playButton()->hasPress());
  EXPECT_EQ(controls.positionText(), u"0:00"_qs);
  EXPECT_EQ(controls.durationText(), u"0:00"_qs);
  EXPECT_EQ(controls.positionBar()->config().duration, Duration(0));

  fixture.releaseCreations();
  ASSERT_TRUE(spinUntil([&] { return page->face() == ViewerVideoPage::Face::frame; }));
  EXPECT_TRUE(page->videoFrame()->isVisibleTo(page));
  // In a page of 800 x 500 the box is 800 x 450, with 25 above and below.
  EXPECT_EQ(page->videoFrame()->geometry(),
            ViewerVideoPage::frameBox(page->size(), 1280.0 / 720.0));
  EXPECT_TRUE(controls.playButton()->hasPress());
  EXPECT_EQ(controls.durationText(), u"0:03"_qs);
  EXPECT_EQ(controls.positionBar()->config().duration, Duration(3s));
  // The fake reports a position only after a seek or by hand, so the bar still reads 0:00 while
  // the video plays.
  EXPECT_EQ(controls.positionBar()->sliderValue(), u"0:00 of 0:03"_qs);
  EXPECT_EQ(controls.playButton()->semanticsLabel(), u"Pause"_qs);

  // A page of another item, or one that is not current, keeps its still.
  ViewerVideoPage* other = makePage(u"f:b"_qs, true);
  // Each page fails one of the two conditions: `other` is current but has another key, and this
  // one has the right key but is not current.
  ViewerVideoPage* notCurrent = makePage(u"f:a"_qs, false);
  EXPECT_EQ(other->face(), ViewerVideoPage::Face::still);
  EXPECT_EQ(notCurrent->face(), ViewerVideoPage::Face::still);

  // Shown only now, for the click; isVisibleTo() above answers without the window being on screen.
  root.window.show();
  QTest::mouseClick(controls.muteButton(), Qt::LeftButton);
  EXPECT_TRUE(controller.isMuted());
  EXPECT_TRUE(controls.muteButton()->isSelected());
  EXPECT_EQ(controls.muteButton()->semanticsLabel(), u"Unmute"_qs);
}

TEST_F(VideoPageTest, WithoutLibmpvThePageSaysHowToInstallItAndThereIsNoBar) {
  // The missing backend is set in two places: this makes the opening fail, and `unavailable` tells
  // the page, which then gives the install hint and not the general message.
  fixture.backendReady = false;
  ViewerVideoPage* page = makePage(u"f:a"_qs, true, /*unavailable=*/true);
  views::ViewerVideoControls controls(&controller, &root.window);
  await(controller.openItem(videoItem(u"f:a"_qs)));
  ASSERT_EQ(page->face(), ViewerVideoPage::Face::error);
  EXPECT_EQ(page->errorPanel()->message(),
            u"To play videos, install libmpv (sudo apt install libmpv2)."_qs);
  EXPECT_TRUE(controls.isEmpty());
  auto* open = page->findChild<QWidget*>(u"viewer-video-open-external"_qs);
  ASSERT_NE(open, nullptr);
  root.window.show();
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_EQ(systemPlayerOpens, 1);
}

TEST_F(VideoPageTest, AVideoThatCannotPlaySaysSoWithoutABar) {
  ViewerVideoPage* page = makePage(u"f:none"_qs, true);
  views::ViewerVideoControls controls(&controller, &root.window);
  // No file was added for this key, so the opening fails at the lookup, with the backend ready.
  await(controller.openItem(videoItem(u"f:none"_qs)));
  ASSERT_EQ(page->face(), ViewerVideoPage::Face::error);
  EXPECT_EQ(page->errorPanel()->message(), u"Couldn't play this video."_qs);
  EXPECT_TRUE(controls.isEmpty());
}

TEST_F(VideoPageTest, VideoKeysSeekAndMute) {
  await(controller.openItem(videoItem(u"f:a"_qs)));
  ASSERT_TRUE(spinUntil([&] { return controller.handle()->state().ready; }));
  // Starts away from both ends, so that the first jump forward shows.
  fixture.players.back()->reportPosition(1s);
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool rightToLeft;
    bool handled;
    Duration position;
  };
  // The cases share one player, so each starts where the last one ended. From 1 s, Alt+Right stops
  // at the end, 3 s; Alt+Left goes back to 0 s; with a right-to-left layout the same key goes
  // forward to 3 s again. The last two are not handled and must leave the position at 3 s.
  for (const Case& c :
       {Case{Qt::Key_Right, Qt::AltModifier, false, true, 3s},
        Case{Qt::Key_Left, Qt::AltModifier, false, true, 0s},
        Case{Qt::Key_Left, Qt::AltModifier, true, true, 3s},
        Case{Qt::Key_Up, Qt::AltModifier, false, false, 3s},
        Case{Qt::Key_Left, Qt::AltModifier | Qt::ControlModifier, false, false, 3s}}) {
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(views::handleViewerVideoKey(controller, event, c.rightToLeft), c.handled) << c.key;
    EXPECT_EQ(controller.handle()->state().position, c.position) << c.key;
  }
  // Mute works without a modifier, unlike the seeking keys above.
  QKeyEvent m(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier);
  EXPECT_TRUE(views::handleViewerVideoKey(controller, m, false));
  EXPECT_TRUE(controller.isMuted());
}

}  // namespace
}  // namespace vellora::testing
