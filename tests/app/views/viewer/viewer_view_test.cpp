/*
 * Drives the photo viewer inside a fake window and checks what the user would see and what the
 * window is told. A test writes JPEGs where it needs pictures, opens a list of items at an index,
 * then presses bar buttons or sends keys to the strip and reads back the strip, the viewer's state
 * and the window's counters. A press or a rebuild can replace the strip or its bar, so both are
 * fetched again after such steps. Decoding runs on other threads, so results that depend on it are
 * polled for. Reduced motion is a setting shared by the whole process, switched on where a key
 * must settle at once and off again at the end.
 */
#include "app/kit/mg/button.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/qf/motion.h"
#include "app/views/viewer/viewer_parts.h"
#include "app/views/viewer/viewer_top_bar.h"
#include "tests/app/views/viewer/viewer_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

using namespace vellora::views;
using vellora::kit::MgIconButton;
using vellora::kit::QfMotion;
using vellora::library::MediaKind;
using vellora::library::MediaOrigin;
using vellora::testing::spinUntil;
namespace viewer = vellora::testing::viewer;

namespace {

// The strip's bar may be the ViewerTopBar itself or a widget that holds one, so the cast is tried
// first and the children are searched next. Null when the strip has no bar or none is found.
ViewerTopBar* topBarOf(QfPhotoViewer* strip) {
  QWidget* bar = strip->topBar();
  if (auto* top = qobject_cast<ViewerTopBar*>(bar)) return top;
  return bar ? bar->findChild<ViewerTopBar*>() : nullptr;
}

// Null both when there is no bar and when the bar has no button under this key. The second case is
// how the tests check that a button is absent, so a test that uses the result directly relies on
// the button being there.
MgIconButton* buttonOf(QfPhotoViewer* strip, const char* key) {
  ViewerTopBar* bar = topBarOf(strip);
  return bar ? bar->button(QString::fromLatin1(key)) : nullptr;
}

// Saves a picture of the viewer when VELLORA_GRAB_DIR names a folder, for a look by eye.
void grabFor(QWidget* widget, const char* name) {
  const QString dir = qEnvironmentVariable("VELLORA_GRAB_DIR");
  if (dir.isEmpty()) return;
  // The folder has to exist already, since saving creates none. The result is not looked at, so a
  // picture that can't be written leaves the test's outcome as it was.
  widget->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

TEST(ViewerView, OneItemOfOneHasNoPagingAndCountsOneOfOne) {
  viewer::FakeWindow w;
  viewer::writeJpegs(w.dir.path(), 1);
  w.open({viewer::item(0)}, 0);
  QfPhotoViewer* strip = w.strip();
  ASSERT_NE(strip, nullptr);
  ViewerTopBar* bar = topBarOf(strip);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->counterText(), u"1 of 1"_qs);
  EXPECT_EQ(bar->fileLine(), u"IMG_0000.jpg"_qs);
  EXPECT_TRUE(bar->titleLine().startsWith(u"Today"_qs)) << bar->titleLine().toStdString();
  // Paging buttons stay on the bar without an action when there is nowhere to go, while Download
  // is left out altogether: hence hasPress() here and a null pointer there.
  EXPECT_FALSE(buttonOf(strip, "viewer-previous")->hasPress());
  EXPECT_FALSE(buttonOf(strip, "viewer-next")->hasPress());
  EXPECT_TRUE(buttonOf(strip, "viewer-close")->hasPress());
  EXPECT_TRUE(buttonOf(strip, "viewer-reveal")->hasPress());
  EXPECT_EQ(buttonOf(strip, "viewer-download"), nullptr);
  EXPECT_EQ(buttonOf(strip, "viewer-favorite")->tooltip(), u"Favorite"_qs);
  EXPECT_EQ(strip->photoPage(0)->accessibleName(), u"Photo 1 of 1"_qs);
  EXPECT_EQ(w.viewer->accessibleName(), u"Viewer"_qs);

  // A rebuild that changes nothing the bar shows keeps it (and a menu opened from it).
  QWidget* before = strip->topBar();
  w.rebuild();
  EXPECT_EQ(w.strip()->topBar(), before);
  // Toggling the favorite changes the icon and tooltip the bar shows, so this time the bar is
  // replaced. From here on the old bar may be gone: its address is compared but not followed.
  buttonOf(strip, "viewer-favorite")->accessibilityPress();
  EXPECT_NE(w.strip()->topBar(), before);
  EXPECT_EQ(buttonOf(w.strip(), "viewer-favorite")->tooltip(), u"Unfavorite"_qs);
  EXPECT_TRUE(buttonOf(w.strip(), "viewer-favorite")->isSelected());
  buttonOf(w.strip(), "viewer-close")->accessibilityPress();
  EXPECT_EQ(w.closes, 1);
}

TEST(ViewerView, PreviousAndNextRestartTheStripWithoutAnimation) {
  viewer::FakeWindow w;
  viewer::writeJpegs(w.dir.path(), 5);
  w.open(viewer::photos(5), 2);
  // The generation tells a restart from a move inside the same strip. One press on Next must raise
  // it by exactly one, while paging with a key leaves it as it was.
  const int generation = w.viewer->state().generation();
  buttonOf(w.strip(), "viewer-next")->accessibilityPress();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.index, 3);
  EXPECT_EQ(w.viewer->state().generation(), generation + 1);
  EXPECT_EQ(w.strip()->currentIndex(), 3);
  // Exactly 3.0 means the strip stands on the page at once; a slide from 2 to 3 would give a
  // fraction in between.
  EXPECT_EQ(w.strip()->pagePosition(), 3.0);
  EXPECT_FALSE(w.strip()->pagingAnimates());
  buttonOf(w.strip(), "viewer-previous")->accessibilityPress();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.strip()->currentIndex(), 2);
  EXPECT_FALSE(w.strip()->pagingAnimates());
  // The index counts from zero and the counter from one, so index 2 of five photos reads "3 of 5".
  EXPECT_EQ(topBarOf(w.strip())->counterText(), u"3 of 5"_qs);
}

TEST(ViewerView, SettledPagesAreReportedToTheWindowWithoutARestart) {
  // With motion reduced the page settles within the key press, so the expectations can follow
  // directly without waiting for an animation.
  QfMotion::setPlatformReduceMotion(true);
  viewer::FakeWindow w;
  viewer::writeJpegs(w.dir.path(), 4);
  w.open(viewer::photos(4), 1);
  const int generation = w.viewer->state().generation();
  QTest::keyClick(w.strip(), Qt::Key_Right);
  EXPECT_EQ(w.indexChanges, std::vector<int>{2});
  EXPECT_EQ(w.index, 2);
  EXPECT_EQ(w.viewer->state().lastReportedIndex(), 2);
  // The window took the new index, yet the strip was not rebuilt: a restart here would interrupt
  // the user's own paging.
  EXPECT_EQ(w.viewer->state().generation(), generation);
  QfMotion::setPlatformReduceMotion(false);
}

TEST(ViewerView, KeysOnPhotosAndOnTheOpenVideo) {
  QfMotion::setPlatformReduceMotion(true);
  viewer::FakeWindow w;
  viewer::writeJpegs(w.dir.path(), 3);
  w.open({viewer::item(0), viewer::item(1, MediaKind::video), viewer::item(2)}, 0);
  ASSERT_NE(w.video, nullptr);
  EXPECT_EQ(w.video->openKey(), std::nullopt);  // a photo opens no video

  // Option keys do nothing on a photo, Escape asks the window (which may only leave full
  // screen), Space closes.
  QTest::keyClick(w.strip(), Qt::Key_Right, Qt::AltModifier);
  QTest::keyClick(w.strip(), Qt::Key_M);
  EXPECT_EQ(w.strip()->currentIndex(), 0);
  EXPECT_EQ(w.video->seekedMs(), 0);
  QTest::keyClick(w.strip(), Qt::Key_Escape);
  EXPECT_EQ(w.escapes, 1);
  EXPECT_EQ(w.closes, 0);
  // The fake window counts the request to close and leaves the viewer open, so the same strip
  // serves for the video steps below.
  QTest::keyClick(w.strip(), Qt::Key_Space);
  EXPECT_EQ(w.closes, 1);

  // On the video: Space plays and pauses, Option+arrows seek, M mutes; Control+= does not zoom.
  QTest::keyClick(w.strip(), Qt::Key_Right);
  EXPECT_EQ(w.index, 1);
  EXPECT_EQ(w.video->openKey(), viewer::item(1, MediaKind::video).key());
  QTest::keyClick(w.strip(), Qt::Key_Space);
  EXPECT_TRUE(w.video->playing());
  QTest::keyClick(w.strip(), Qt::Key_Space);
  EXPECT_FALSE(w.video->playing());
  // Still one from the photo above: on a video Space goes to playback and must not reach the close
  // action as well.
  EXPECT_EQ(w.closes, 1);
  QTest::keyClick(w.strip(), Qt::Key_Right, Qt::AltModifier);
  QTest::keyClick(w.strip(), Qt::Key_Right, Qt::AltModifier);
  QTest::keyClick(w.strip(), Qt::Key_Left, Qt::AltModifier);
  // Two steps forward and one back leave a single step, 5000 ms. Had the arrows paged instead, the
  // index check below would fail too.
  EXPECT_EQ(w.video->seekedMs(), 5000);
  QTest::keyClick(w.strip(), Qt::Key_Up, Qt::AltModifier);
  QTest::keyClick(w.strip(), Qt::Key_M);
  EXPECT_TRUE(w.video->muted());
  QTest::keyClick(w.strip(), Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(w.strip()->currentIndex(), 1);
  EXPECT_FALSE(w.strip()->zoomed());

  // Paging away closes the video.
  QTest::keyClick(w.strip(), Qt::Key_Right);
  EXPECT_EQ(w.video->openKey(), std::nullopt);
  QfMotion::setPlatformReduceMotion(false);
}

TEST(ViewerView, NeighboursAreDecodedOffTheUiThreadBeforeAnyMove) {
  viewer::FakeWindow w;
  viewer::writeJpegs(w.dir.path(), 10);
  w.open(viewer::photos(10), 5);
  ASSERT_TRUE(spinUntil([&] {
    return w.log->has(u"4.jpg"_qs) && w.log->has(u"5.jpg"_qs) && w.log->has(u"6.jpg"_qs);
  }));
  // A logged decode has finished reading but its picture still has to reach the page on the UI
  // thread, so this second wait is needed before pages are looked at.
  ASSERT_TRUE(spinUntil([&] {
    return w.strip()->photoPage(4)->hasPicture() && w.strip()->photoPage(5)->hasPicture() &&
           w.strip()->photoPage(6)->hasPicture();
  }));
  // The reach is one page to each side: open at 5, that is 4 to 6. Checking after those three have
  // arrived gives a wrong request for 3 or 7 time to show up in the log.
  EXPECT_FALSE(w.log->has(u"3.jpg"_qs));
  EXPECT_FALSE(w.log->has(u"7.jpg"_qs));
  EXPECT_EQ(w.log->onUiThread, 0);
  // Decoded for the page's size at the display's ratio, not at the file's.
  EXPECT_EQ(w.strip()->photoPage(5)->picture().size(), QSize(1000, 667));
  grabFor(w.viewer.get(), "viewer-photo");

  // After a move the new neighbour is asked for, the old far one dropped.
  QfMotion::setPlatformReduceMotion(true);
  QTest::keyClick(w.strip(), Qt::Key_Right);
  ASSERT_TRUE(spinUntil([&] { return w.log->has(u"7.jpg"_qs); }));
  // Now at 6, the pages kept are 5 to 7. Page 4 is two away, so its widget is gone and its picture
  // no longer takes memory.
  EXPECT_EQ(w.strip()->pageWidget(4), nullptr);
  QfMotion::setPlatformReduceMotion(false);
}

TEST(ViewerView, CloudPhotoThatFailsKeepsItsThumbnailAndSaysSo) {
  viewer::FakeWindow w;
  viewer::writeJpegs(w.dir.path(), 3);
  const auto cloudPhoto = viewer::item(1, MediaKind::image, MediaOrigin::cloud);
  const auto cloudVideo = viewer::item(2, MediaKind::video, MediaOrigin::cloud);
  // Set before opening, because the viewer may ask for the display picture as soon as it is given
  // the list.
  w.source.failingDisplays.insert(cloudPhoto.key());
  w.open({viewer::item(0), cloudPhoto, cloudVideo}, 1);
  ViewerCloudNotice* notice = w.viewer->cloudNotice();
  ASSERT_TRUE(spinUntil([&] {
    return w.viewer->state().cloudImageStates().value(cloudPhoto.key()) ==
           vellora::images::ViewerCloudImageState::failed;
  }));
  // The thumbnail stands in, and stays.
  EXPECT_TRUE(spinUntil([&] { return w.strip()->photoPage(1)->hasPicture(); }));
  // The page itself does not count as failed while it has a thumbnail to show; the notice alone
  // carries the bad news.
  EXPECT_FALSE(w.strip()->photoPage(1)->failed());
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), u"No connection: this photo is in the cloud."_qs);
  // The notice lies over the photo, so clicks and drags have to pass through it to the page below.
  EXPECT_TRUE(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A cloud item offers Download, not reveal.
  EXPECT_NE(buttonOf(w.strip(), "viewer-download"), nullptr);
  EXPECT_EQ(buttonOf(w.strip(), "viewer-reveal"), nullptr);
  grabFor(w.viewer.get(), "viewer-cloud-failed");

  // Moves the way a window would, by changing its index and rebuilding. Item 2 is in the cloud too
  // but has not failed as an image, so the notice must hide: it follows the failure, not the
  // origin.
  w.index = 2;
  w.rebuild();
  EXPECT_FALSE(notice->isVisible());
}

TEST(ViewerView, UnsupportedFilesGetTheirPageWithAWayToTheFile) {
  viewer::FakeWindow w;
  // The kind says image, so it is the file name's extension that leads to the unsupported page;
  // the same extension appears in capitals in the message.
  const auto odd = viewer::item(0, MediaKind::image, MediaOrigin::device, u"notes.xyz"_qs);
  w.open({odd}, 0);
  auto* page = w.strip()->pageWidget(0)->findChild<ViewerUnsupportedPage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->objectName(), u"viewer-unsupported"_qs);
  auto* message = page->findChild<QLabel*>(u"viewer-unsupported-message"_qs);
  EXPECT_EQ(message->text(),
            u"This computer can't show XYZ files in this version. The file is "
            u"in the library and goes into the backup."_qs);
  auto* reveal = page->findChild<vellora::kit::MgButton*>(u"viewer-unsupported-reveal"_qs);
  ASSERT_NE(reveal, nullptr);
  reveal->accessibilityPress();
  EXPECT_EQ(w.revealed, std::vector<QString>{odd.key()});
  grabFor(w.viewer.get(), "viewer-unsupported");
}

TEST(ViewerView, DetailsPanelFollowsItsFlag) {
  viewer::FakeWindow w;
  viewer::writeJpegs(w.dir.path(), 2);
  // Set before opening so that the first build already includes the panel.
  w.detailsShown = true;
  w.open(viewer::photos(2), 0);
  ViewerDetailsPanel* panel = w.viewer->detailsPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->objectName(), u"viewer-details"_qs);
  // Lets the pending layout run; before that the widths are not final. The panel takes its 320
  // from the strip, leaving 680 of 1000, rather than covering the photo.
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->width(), 320);
  EXPECT_EQ(w.strip()->width(), 1000 - 320);
  grabFor(w.viewer.get(), "viewer-details");
  panel->findChild<MgIconButton*>(u"viewer-details-close"_qs)->accessibilityPress();
  EXPECT_FALSE(w.detailsShown);
  EXPECT_EQ(w.viewer->detailsPanel(), nullptr);
}

// The labels of a menu, "-" for a separator, "*" after a checked entry, "!" after one
// without an action.
std::vector<QString> labelsOf(const std::vector<vellora::kit::AppMenuEntry>& entries) {
  std::vector<QString> labels;
  for (const auto& entry : entries) {
    // An entry that is not an item counts as a separator. An unset check mark is treated like an
    // unchecked one, and both marks can follow one label, "*" before "!".
    if (const auto* item = std::get_if<vellora::kit::AppMenuItem>(&entry)) {
      labels.push_back(item->label + (item->checked.value_or(false) ? u"*"_qs : QString()) +
                       (item->action ? QString() : u"!"_qs));
    } else {
      labels.push_back(u"-"_qs);
    }
  }
  return labels;
}

TEST(ViewerView, MoreMenuListsSectionCopyAlbumDetailsAndDelete) {
  viewer::FakeWindow w;
  w.detailsShown = true;
  const auto cloudPhoto = viewer::item(1, MediaKind::image, MediaOrigin::cloud);
  w.open({viewer::item(0), cloudPhoto}, 0);
  // A copy of the window's page, given its own actions and handed back with setPage, so the menu
  // is built from these callbacks. No files are written because the menu needs only the entries.
  ViewerPage page = w.page();
  std::vector<QString> removed;
  page.actions.copy = [](const vellora::library::MediaEntry&) {};
  page.actions.remove = [&](const vellora::library::MediaEntry& e) { removed.push_back(e.key()); };
  page.actions.sectionEntries = [](const vellora::library::MediaEntry&) {
    std::vector<vellora::kit::AppMenuEntry> entries;
    entries.emplace_back(vellora::kit::AppMenuItem{u"Add to Album…"_qs, [] {}});
    return entries;
  };
  page.actions.albumEntries = [](const vellora::library::MediaEntry&) {
    std::vector<vellora::kit::AppMenuEntry> entries;
    entries.emplace_back(vellora::kit::AppMenuItem{u"Remove from Album"_qs, [] {}});
    entries.emplace_back(vellora::kit::AppMenuItem{u"Use as Cover"_qs, [] {}});
    return entries;
  };
  w.viewer->setPage(page);
  // The section's entries come first and are closed off by a separator, the album's sit between
  // Copy and Details, and Delete stands apart at the end. The star on Details comes from
  // detailsShown.
  const auto local = w.viewer->moreEntries(viewer::item(0));
  EXPECT_EQ(labelsOf(local),
            (std::vector<QString>{u"Add to Album…"_qs, u"-"_qs, u"Copy"_qs, u"Remove from Album"_qs,
                                  u"Use as Cover"_qs, u"Details*"_qs, u"-"_qs, u"Delete"_qs}));
  // Copy needs the file on this computer.
  EXPECT_EQ(labelsOf(w.viewer->moreEntries(cloudPhoto))[2], u"Copy!"_qs);
  // Delete must be last and an item: std::get throws if a separator stands there.
  std::get<vellora::kit::AppMenuItem>(local.back()).action();
  EXPECT_EQ(removed, std::vector<QString>{viewer::item(0).key()});
}

// With no items there is no strip at all, so code that asks for it must expect null, even though
// index 0 was passed.
TEST(ViewerView, EmptyListShowsNothing) {
  viewer::FakeWindow w;
  w.open({}, 0);
  EXPECT_EQ(w.strip(), nullptr);
}

}  // namespace
