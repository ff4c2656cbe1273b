/*
 * Runs the library window's state against a rig with a preferences file, hand-driven timers and
 * fakes that log their calls. A state is started, loads its preferences asynchronously, and from
 * then on follows navigation, zoom, scans, backup statuses and selection. The tests wait for an
 * expected result by running the event loop until it appears. To show that something does not
 * happen, they let the loop run for a short fixed time first. Starting a second state on the same
 * rig stands for a restart.
 */
#include "app/shell/window/library_window_state.h"

#include "app/shell/desktop_preferences.h"
#include "app/shell/window/window_actions.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/app/shell/window/window_state_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

using namespace vellora::shell;
using namespace vellora::shell::testing;
using namespace Qt::StringLiterals;
using vellora::testing::await;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

// GoogleTest builds a new fixture object for each test, so files, timers and recorded calls are
// not shared between tests, only between the states started within one.
class LibraryWindowStateTest : public ::testing::Test {
 protected:
  // Writes straight to the file, past the window state. An empty optional removes the key, which
  // lets a table row return to "nothing stored" after a row that stored something.
  void store(const QString& key, std::optional<QString> text) {
    await(r.rig.prefsFile->write(key, text ? std::optional<QJsonValue>(*text) : std::nullopt));
  }
  // Restored values may be checked only after the preferences have loaded, so the wait is part of
  // starting. It uses EXPECT because a GoogleTest ASSERT returns without a value and would not
  // compile in a function that returns a reference.
  LibraryWindowState& started() {
    LibraryWindowState& state = r.makeState();
    state.start();
    EXPECT_TRUE(spinUntil([&] { return state.preferencesLoaded(); }));
    return state;
  }

  WindowStateRig r;
};

TEST_F(LibraryWindowStateTest, RestoresTheZoomStepAndTheSectionThatWereStored) {
  struct Case {
    const char* name;
    std::optional<QString> tile;
    std::optional<QString> section;
    int step;
    LibrarySection restored;
  };
  const LibrarySection timeline;
  // Only listed tile edges count: 96 is step 0, 128 step 1, 240 step 3 and 320 step 4, with or
  // without a decimal part. Anything else, such as 200 or "big", gives step 2. The hidden section
  // and the cloud trash are valid names but are not reopened at start, so they fall back to the
  // timeline.
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, 2, timeline},
      {"200 is no tile edge, album:x no album", u"200"_s, u"album:x"_s, 2, timeline},
      {"96.0 and a folder without a key", u"96.0"_s, u"folder:"_s, 0, timeline},
      {"320 and the Hidden section", u"320"_s, u"hidden"_s, 4, timeline},
      {"not a number and the cloud trash", u"big"_s, u"cloud-trash"_s, 2, timeline},
      {"128.0 and album 12", u"128.0"_s, u"album:12"_s, 1, LibrarySection::album(12)},
      {"240 and a folder", u"240"_s, u"folder:r1/Trips/2024"_s, 3,
       LibrarySection::folder(u"r1/Trips/2024"_s)},
      {"videos", std::nullopt, u"videos"_s, 2, LibrarySection::of(SectionKind::videos)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both texts have to be in the file before the state starts, since that is when it reads them.
    store(DesktopPreferences::kTileSize, c.tile);
    store(DesktopPreferences::kSection, c.section);
    LibraryWindowState& state = started();
    EXPECT_EQ(state.zoomStep(), c.step);
    EXPECT_EQ(state.navigation().currentSection(), c.restored);
    // The first section never overwrites what was stored before it was read.
    spin(20);
    // Compared with the stored text, not the restored section: after "hidden" the window shows the
    // timeline, yet the file must still say "hidden". The short spin before this gives an unwanted
    // write time to land.
    EXPECT_EQ(r.stored(DesktopPreferences::kSection), c.section);
  }
}

TEST_F(LibraryWindowStateTest, SectionChangesAndZoomStepsAreStored) {
  LibraryWindowState& state = started();
  QSignalSpy rebuilds(&state, &LibraryWindowState::changed);

  state.navigation().selectSection(LibrarySection::of(SectionKind::videos));
  EXPECT_TRUE(spinUntil([&] { return r.stored(DesktopPreferences::kSection) == u"videos"_s; }));
  EXPECT_TRUE(r.calls.lines.contains(u"opened videos"_s));

  state.setZoomStep(7);
  // Steps are clamped to the range 0 to 4, so 7 becomes 4 and is stored as "320.0". Likewise -3
  // becomes 0 and is stored as "96.0".
  EXPECT_EQ(state.zoomStep(), 4);
  EXPECT_TRUE(spinUntil([&] { return r.stored(DesktopPreferences::kTileSize) == u"320.0"_s; }));
  state.setZoomStep(-3);
  EXPECT_TRUE(spinUntil([&] { return r.stored(DesktopPreferences::kTileSize) == u"96.0"_s; }));

  // The same step again neither rebuilds nor writes.
  store(DesktopPreferences::kTileSize, u"marker"_s);
  const qsizetype before = rebuilds.size();
  // The step is already 0 after the clamped -3, so this asks for no change. The marker put in the
  // file by hand would be overwritten by any write, even one of the same tile size.
  state.setZoomStep(0);
  spin(30);
  EXPECT_EQ(rebuilds.size(), before);
  EXPECT_EQ(r.stored(DesktopPreferences::kTileSize), u"marker"_s);
}

TEST_F(LibraryWindowStateTest, StartAndDisposeAddAndRemoveTheUndoTaskAndReleaseInOrder) {
  EXPECT_EQ(r.closeGuard.taskCount(), 0);
  LibraryWindowState& state = started();
  EXPECT_EQ(r.closeGuard.taskCount(), 1);
  // Running the close guard's tasks has to reach the undo flush, which shows that the registered
  // task is connected and not merely counted.
  EXPECT_TRUE(await(r.closeGuard.runTasks()));
  EXPECT_TRUE(r.calls.lines.contains(u"flush"_s));
  EXPECT_TRUE(r.calls.lines.contains(u"transfers start"_s));
  EXPECT_TRUE(r.calls.lines.contains(u"backup watch"_s));

  // Entering the Hidden section makes its lock active, leaving it locks it.
  state.navigation().selectSection(LibrarySection::of(SectionKind::hidden));
  // The section is entered while its unlocking is still pending, so being in Hidden does not mean
  // that it is unlocked.
  EXPECT_TRUE(state.unlockPending());
  EXPECT_TRUE(r.calls.lines.contains(u"lock active"_s));
  EXPECT_TRUE(r.calls.lines.contains(u"opened hidden"_s));

  // Drops the calls made while starting, so the exact list below holds only what dispose does.
  r.calls.lines.clear();
  state.dispose();
  EXPECT_EQ(r.closeGuard.taskCount(), 0);
  // The order is part of the check: transfers and the backup watch stop first, then the lock is
  // released, and the view and the sidebar close last.
  EXPECT_EQ(r.calls.lines, (QStringList{u"transfers stop"_s, u"backup stop"_s, u"lock inactive"_s,
                                        u"view closed"_s, u"sidebar closed"_s}));
  // Nothing follows the navigation any more.
  state.navigation().selectSection(LibrarySection::of(SectionKind::videos));
  // Needs no waiting: the Hidden section's opening above was recorded as soon as it was selected,
  // so a link that was still alive would show here at once.
  EXPECT_FALSE(r.calls.lines.contains(u"opened videos"_s));
}

TEST_F(LibraryWindowStateTest, AFinishedScanShowsForTwoSeconds) {
  // The library service has to be running before a folder is added, since the scan that follows is
  // its work.
  await(r.rig.service->start());
  LibraryWindowState& state = started();
  vellora::library::testing::Tree tree;
  tree.mkdir(u"Scanned"_s);
  ASSERT_TRUE(await(r.folderRoots.addFolder(r.window.get(), tree.abs(u"Scanned"_s))));
  // This waits for a real scan of a real folder, hence the long limit. Only the display time
  // afterwards is driven by the manual timers.
  ASSERT_TRUE(spinUntil([&] { return state.justScanned(); }, 20000));
  EXPECT_FALSE(state.scanning());
  // Stops one millisecond short of the limit and then steps onto it, so both sides of the boundary
  // are checked without waiting in real time.
  r.rig.manualTimers.advanceMs(LibraryWindowState::kJustScannedMs - 1);
  EXPECT_TRUE(state.justScanned());
  r.rig.manualTimers.advanceMs(1);
  EXPECT_FALSE(state.justScanned());
}

TEST_F(LibraryWindowStateTest, TheBackupCardFollowsTheAccountWhoseDismissedCardWasRead) {
  LibraryWindowState& state = started();
  BackupStatus a{.signedIn = true, .accountId = u"A"_s, .loaded = true, .mediaAllowed = true};
  BackupStatus b = a;
  b.accountId = u"B"_s;
  // Leaves the introduction unanswered, so it may be offered. The counts at the end depend on
  // this.
  r.backup.introAnswered = false;

  r.backup.statuses.publish(a);
  r.backup.statuses.publish(b);
  // Both reads must be outstanding before either is answered, or the late answer this test is
  // about could not occur.
  ASSERT_EQ(r.backup.pendingReads.size(), 2u);
  // B's read ends first; A's, ending later, belongs to an account no longer shown.
  r.backup.answerRead(u"B"_s, std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return state.backupNotice().has_value(); }));
  r.backup.answerRead(u"A"_s, u"first-B"_s);
  spin(20);
  // A's late answer names B's first card as dismissed. Had it been applied to B, the card would
  // have moved on to "second-B", so the unchanged key shows that the answer was dropped.
  EXPECT_EQ(state.backupNotice()->key, u"first-B"_s);
  EXPECT_TRUE(state.backupCard().signedIn);

  // Dismissing shows the next notice and stores the dismissed one for the account.
  state.dismissBackupCard();
  EXPECT_EQ(state.backupNotice()->key, u"second-B"_s);
  EXPECT_TRUE(spinUntil([&] { return r.calls.lines.contains(u"dismissed B first-B"_s); }));
  // The introduction was offered once per account, while backup is off.
  EXPECT_EQ(r.calls.lines.count(u"intro A"_s), 1);
  EXPECT_EQ(r.calls.lines.count(u"intro B"_s), 1);
  // Publishing the same status again must not repeat the offer: the count for B stays at 1.
  r.backup.statuses.publish(b);
  spin(20);
  EXPECT_EQ(r.calls.lines.count(u"intro B"_s), 1);
}

TEST_F(LibraryWindowStateTest, ADismissedCardStaysHiddenAfterARestartAndAFailedReadShowsTheFirst) {
  const BackupStatus a{.signedIn = true, .accountId = u"A"_s, .loaded = true, .mediaAllowed = true};
  LibraryWindowState& first = started();
  r.backup.statuses.publish(a);
  // An empty answer means that no card was dismissed before, so the account's first notice is
  // shown.
  r.backup.answerRead(u"A"_s, std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return first.backupNotice().has_value(); }));
  EXPECT_EQ(first.backupNotice()->key, u"first-A"_s);
  first.dismissBackupCard();
  EXPECT_TRUE(spinUntil([&] { return r.calls.lines.contains(u"dismissed A first-A"_s); }));
  first.dispose();

  // After a restart the stored key is read back: that card stays hidden, another kind shows.
  LibraryWindowState& again = started();
  r.backup.statuses.publish(a);
  r.backup.answerRead(u"A"_s, u"first-A"_s);
  ASSERT_TRUE(spinUntil([&] { return again.backupNotice().has_value(); }));
  // The stored "first-A" hides only that card. The next notice for the same account still appears,
  // as it did right after dismissing.
  EXPECT_EQ(again.backupNotice()->key, u"second-A"_s);
  again.dispose();

  // A read that fails shows the first card and logs the failure.
  vellora::testing::LogCapture log;
  // Set before the third state starts and receives its status, so the read for that status is the
  // one that fails.
  r.backup.readFails = true;
  LibraryWindowState& third = started();
  r.backup.statuses.publish(a);
  ASSERT_TRUE(spinUntil([&] { return third.backupNotice().has_value(); }));
  EXPECT_EQ(third.backupNotice()->key, u"first-A"_s);
  EXPECT_TRUE(log.lines.contains(u"janela: o cartão fechado não foi lido: runtime_error"_s))
      << log.lines.join(u'\n').toStdString();
}

TEST_F(LibraryWindowStateTest, OnlyAChangedSelectionRecordBumpsTheRevision) {
  LibraryWindowState& state = started();
  r.show({entry(1), entry(2), entry(3), entry(4, vellora::library::MediaOrigin::cloud)});
  // The record holds the number selected, capped at two, whether exactly one is selected, and
  // whether a cloud item is among them. The bump is judged against the row before, so the order of
  // the rows matters.
  struct Step {
    QSet<QString> selected;
    SelectionRecord record;
    bool bumped;
  };
  const QString k1 = entry(1).key(), k2 = entry(2).key(), k3 = entry(3).key();
  // A newly built entry with the same number and origin has the same key as the one shown, so
  // selections can be named without asking the view.
  const QString cloud = entry(4, vellora::library::MediaOrigin::cloud).key();
  const Step steps[] = {
      {{k1}, {1, true, false}, true},           {{k1, k2}, {2, false, false}, true},
      {{k1, k2, k3}, {2, false, false}, false},  // still two or more: no rebuild
      {{k1, cloud}, {2, false, true}, true},    {{cloud}, {1, true, true}, true},
  };
  for (const Step& step : steps) {
    const int before = state.revision().value();
    state.selection().setSelection(step.selected);
    EXPECT_EQ(state.selectionRecord(), step.record);
    // Checks only whether the revision moved, not by how much. Going from two to three items
    // changes the selection but not the record, so it must stay put.
    EXPECT_EQ(state.revision().value() != before, step.bumped);
  }
}

TEST_F(LibraryWindowStateTest, AddFolderFromThePickerOpensTheNewFolderWithItsItemsIndexed) {
  // The service and the index must both be ready first, because the new folder's items arrive
  // through them.
  await(r.rig.service->start());
  await(r.index.ready());
  vellora::library::testing::Tree tree;
  // Encodes a small real JPEG, so that the indexed file holds valid image data and not just a
  // matching name.
  QImage image(32, 24, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  tree.write(u"Picked/one.jpg"_s, jpeg);
  // The fake picker returns this folder in place of a dialog, so it has to be set before the
  // action runs.
  r.picker.answer = tree.abs(u"Picked"_s);

  LibraryWindowState& state = started();
  // The action is started without being awaited, so the change to a folder section is the sign
  // that the folder was added.
  windowActions(state).addFolder();
  ASSERT_TRUE(spinUntil(
      [&] { return state.navigation().currentSection().kind() == SectionKind::folder; }, 20000));
  const std::vector<vellora::library::LibraryRoot> roots = r.rig.roots.currentRoots();
  // Stops the test here if the root is missing, since its id is read from the first element below.
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(state.navigation().currentSection(), LibrarySection::folder(roots[0].id));
  // Opening the section does not mean that its scan is done, so the item count and the stored
  // section are each waited for separately.
  EXPECT_TRUE(spinUntil([&] { return r.index.state().items().size() == 1; }, 20000));
  EXPECT_TRUE(spinUntil(
      [&] { return r.stored(DesktopPreferences::kSection) == u"folder:"_s + roots[0].id; }));
}

}  // namespace
