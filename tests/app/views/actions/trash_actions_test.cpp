// The trash command and its undo over real files, the host's real trash, a real library and
// catalog, and the kit's confirmation dialog in a shown window.

#include "tests/app/views/actions/actions_rig.h"

#include <QFileInfo>

using namespace vellora::views;
using vellora::testing::await;
using vellora::views::testing::ActionsRig;
using vellora::views::testing::itemId;
namespace library = vellora::library;

namespace {

// Moves selections to the host's trash and brings them back, checking files, library rows,
// favourite marks and toasts along the way. A move that offers undo leaves a pending entry and
// keeps the marks of what it moved. An undo in time restores files and rows; once kUndoPeriodMs
// has passed, or on a flush, the move is committed and those marks are cleared. The undo period
// runs on manual timers, so it passes only when a test advances them, while the file moves are
// real and need awaiting or polling.
class TrashActionsTest : public ::testing::Test {
 protected:
  ActionsRig rig;

  // arg replaces both places that hold %1, so 3 gives "day 3/img #3.jpg", the layout that addItems
  // creates.
  QString file(int i) const { return rig.pathOf(QStringLiteral("day %1/img #%1.jpg").arg(i)); }
  bool onDisk(int i) const { return QFileInfo::exists(file(i)); }
  // Counts files, not items: a photo with a paired video adds two.
  int inTrash() const { return int(QDir(rig.trashFolder()).entryList(QDir::Files).size()); }
  // The one action of the newest toast that has one.
  std::function<void()> undoAction() const {
    // Searches from the newest toast backwards, because a toast without an action can follow the
    // one that offers undo, as when part of a selection didn't move.
    for (auto it = rig.toasts.toasts()->rbegin(); it != rig.toasts.toasts()->rend(); ++it) {
      if (it->action) return it->action;
    }
    // An empty function means that no toast offers an undo; check the result before calling it.
    return {};
  }
};

// Fifty is the largest local selection that moves without a question; the next test takes 51 and
// gets the dialog.
TEST_F(TrashActionsTest, FiftyLocalItemsMoveWithoutAskingAndUndoBringsFilesRowsAndMarksBack) {
  rig.addItems(52);
  // Item 3 is inside the moved range 0 to 49 and item 51 outside it, so both kinds of mark are
  // followed.
  rig.favourite({itemId(3), itemId(51)});
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.range(0, 50))));
  EXPECT_EQ(rig.topDialog(), nullptr);
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 50 items went to the Trash.+undo"}));
  EXPECT_FALSE(onDisk(0));
  EXPECT_FALSE(onDisk(49));
  EXPECT_TRUE(onDisk(50));
  EXPECT_EQ(inTrash(), 50);
  // 52 rows less the 50 moved. The rows leave at once, although the move can still be undone.
  EXPECT_EQ(rig.rowCount(), 2);
  EXPECT_FALSE(rig.listed(3));
  EXPECT_TRUE(rig.listed(51));
  EXPECT_TRUE(rig.actions.canUndo());
  // A move waiting for its undo period to end doesn't count as busy; only a running one does.
  EXPECT_FALSE(rig.actions.busy());
  // Marks stay while the move can be undone.
  EXPECT_EQ(rig.favouriteRows(), QStringList({itemId(3), itemId(51)}));

  const std::function<void()> undo = undoAction();
  ASSERT_TRUE(undo);
  undo();
  const QStringList back{"success: 50 items are back in their folders."};
  // The whole list must equal this one toast, so the toast that offered the undo has to be gone as
  // well. The long limit leaves time for 50 real files to move back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.toastLines() == back; }, 10'000))
      << rig.toastLines().join('\n').toStdString();
  EXPECT_EQ(rig.rowCount(), 52);
  EXPECT_TRUE(onDisk(0));
  EXPECT_TRUE(onDisk(49));
  EXPECT_EQ(inTrash(), 0);
  EXPECT_TRUE(rig.listed(3));
  EXPECT_FALSE(rig.actions.canUndo());
  EXPECT_EQ(rig.favouriteRows(), QStringList({itemId(3), itemId(51)}));
  // The period's end finds nothing to commit.
  rig.lib.manualTimers.advanceMs(SelectionActions::kUndoPeriodMs);
  // A commit clears marks in the background, so the test lets pending work run before checking
  // that they are still there.
  vellora::views::testing::EnglishWindow::settle();
  EXPECT_EQ(rig.favouriteRows(), QStringList({itemId(3), itemId(51)}));
  EXPECT_TRUE(rig.logged.isEmpty()) << rig.logged.join('\n').toStdString();
}

// With 51 items the move waits for the dialog. Cancel answers false and touches nothing, which
// leaves all 51 rows for the confirmed run that follows.
TEST_F(TrashActionsTest, FiftyOneItemsAskFirstAndStillOfferUndo) {
  rig.addItems(51);
  auto cancelled = rig.start(rig.actions.moveToTrash(rig.context(), rig.range(0, 51)));
  EXPECT_EQ(rig.dialogLines(),
            QStringList({"Move 51 items to the Trash?",
                         "The files leave their folders and stay in the system Trash, where you "
                         "can get them back.",
                         "[Cancel]", "[Move to Trash]"}));
  rig.press("Cancel");
  EXPECT_FALSE(rig.finish(cancelled));
  EXPECT_EQ(rig.rowCount(), 51);
  EXPECT_TRUE(rig.toastLines().isEmpty());

  auto confirmed = rig.start(rig.actions.moveToTrash(rig.context(), rig.range(0, 51)));
  rig.press("Move to Trash");
  EXPECT_TRUE(rig.finish(confirmed));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 51 items went to the Trash.+undo"}));
  EXPECT_EQ(inTrash(), 51);

  // The menu's Undo takes the newest pending move.
  await(rig.actions.undoTrash(rig.context()));
  EXPECT_EQ(rig.rowCount(), 51);
  EXPECT_EQ(inTrash(), 0);
  EXPECT_EQ(rig.toastLines(), QStringList({"success: 51 items are back in their folders."}));
}

TEST_F(TrashActionsTest, AfterSixSecondsTheMoveIsCommittedAndUndoDoesNothing) {
  rig.addItems(2);
  rig.favourite({itemId(0), itemId(1)});
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0}))));
  // Taken while the undo is still open, so that it can be tried after the period has ended.
  const std::function<void()> undo = undoAction();
  // One millisecond before the end the move can still be undone; the next millisecond commits it.
  rig.lib.manualTimers.advanceMs(SelectionActions::kUndoPeriodMs - 1);
  EXPECT_TRUE(rig.actions.canUndo());
  rig.lib.manualTimers.advanceMs(1);
  EXPECT_FALSE(rig.actions.canUndo());
  // The commit clears the mark of the moved item 0 and leaves item 1's alone. It runs in the
  // background, hence the polling.
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.favouriteRows() == QStringList({itemId(1)}); }));

  ASSERT_TRUE(undo);
  // Both ways to undo, the kept toast action and the menu's command, are tried after the commit.
  // The file stays in the trash and its row stays out of the library.
  undo();
  await(rig.actions.undoTrash(rig.context()));
  vellora::views::testing::EnglishWindow::settle();
  EXPECT_FALSE(onDisk(0));
  EXPECT_EQ(inTrash(), 1);
  EXPECT_EQ(rig.rowCount(), 1);
}

// Pending moves are undone newest first: items 1 and 2 return, and the older move of item 0 keeps
// its own pending entry.
TEST_F(TrashActionsTest, WithTwoPendingMovesUndoTakesTheNewerOne) {
  rig.addItems(3);
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0}))));
  // Makes the first move a second older, so the two undo periods don't end together.
  rig.lib.manualTimers.advanceMs(1000);
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({1, 2}))));
  ASSERT_EQ(rig.actions.pendingUndos().size(), 2u);

  await(rig.actions.undoTrash(rig.context()));
  EXPECT_FALSE(onDisk(0));
  EXPECT_TRUE(onDisk(1));
  EXPECT_TRUE(onDisk(2));
  ASSERT_EQ(rig.actions.pendingUndos().size(), 1u);
  EXPECT_EQ(rig.actions.pendingUndos().front().outcome->movedKeys(), QStringList({itemId(0)}));
  EXPECT_EQ(rig.toastLines(), QStringList({"success: 2 items are back in their folders."}));
}

TEST_F(TrashActionsTest, ALivePhotosPairedVideoLeavesAndComesBackWithIt) {
  rig.addItems(1, [](vellora::database::LibraryItemRow& row) {
    row.pairRelPath = QStringLiteral("day 0/img #0.mov");
  });
  const QString video = rig.pathOf("day 0/img #0.mov");
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0}))));
  EXPECT_FALSE(QFileInfo::exists(video));
  ASSERT_EQ(rig.actions.pendingUndos().size(), 1u);
  // Refers into the pending undo, so it must be read before undoTrash below takes that entry away.
  const auto& moves = rig.actions.pendingUndos().front().outcome->batch.moves;
  // One item produces two file moves, the photo first and its video second, while the toast counts
  // one item.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].libraryPath, file(0));
  EXPECT_EQ(moves[1].libraryPath, video);
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 1 item went to the Trash.+undo"}));

  await(rig.actions.undoTrash(rig.context()));
  EXPECT_TRUE(onDisk(0));
  EXPECT_TRUE(QFileInfo::exists(video));
  EXPECT_EQ(inTrash(), 0);
  // The row comes back with its pair path, so the photo and its video are still linked after the
  // undo.
  EXPECT_EQ(rig.libraryRaw->one("SELECT pair_rel_path FROM library_item_model"),
            "day 0/img #0.mov");
}

// A partial move answers true and shows two toasts, first what went, with its undo, then what
// stayed. Item 1 keeps its row although its file is gone.
TEST_F(TrashActionsTest, WhatTheHostDidNotMoveStaysAndIsToldAfterTheSuccess) {
  rig.addItems(2);
  ASSERT_TRUE(QFile::remove(file(1)));  // gone behind the library's back
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0, 1}))));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 1 item went to the Trash.+undo",
                                           "error: 1 item didn't go and stays where it was."}));
  EXPECT_TRUE(rig.listed(1));
  EXPECT_EQ(rig.rowCount(), 1);

  // Nothing moved at all.
  rig.toasts.clear();
  // When not a single file moves, the answer is false and one general error replaces the pair of
  // toasts.
  EXPECT_FALSE(await(rig.actions.moveToTrash(rig.context(), rig.entries({1}))));
  EXPECT_EQ(rig.toastLines(), QStringList({"error: Couldn't move to the Trash."}));
}

// With both places taken, neither the files nor the rows come back. The undo is used up all the
// same: canUndo turns false and the marks are cleared, as after a commit.
TEST_F(TrashActionsTest, ARestoreThatFailsSaysSoAndClearsTheMarks) {
  rig.addItems(2);
  rig.favourite({itemId(0), itemId(1)});
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0, 1}))));
  // Something new took both places meanwhile: the trash never replaces it.
  ActionsRig::writeFile(file(0), "new");
  ActionsRig::writeFile(file(1), "new");
  await(rig.actions.undoTrash(rig.context()));
  EXPECT_EQ(rig.toastLines(),
            QStringList({"error: Couldn't bring them back. The files are still in the system "
                         "Trash."}));
  EXPECT_EQ(rig.favouriteRows(), QStringList());
  EXPECT_EQ(inTrash(), 2);
  EXPECT_EQ(rig.rowCount(), 0);
  EXPECT_FALSE(rig.actions.canUndo());
}

// Item 0 returns with its mark. Item 1's place is taken, so its file stays in the trash, its row
// stays out and its mark is cleared. The toast counts only what came back.
TEST_F(TrashActionsTest, APartialRestoreClearsOnlyTheMarksOfWhatStayedInTheTrash) {
  rig.addItems(2);
  rig.favourite({itemId(0), itemId(1)});
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0, 1}))));
  ActionsRig::writeFile(file(1), "new");
  await(rig.actions.undoTrash(rig.context()));
  EXPECT_EQ(rig.toastLines(), QStringList({"success: 1 item is back in its folder."}));
  EXPECT_EQ(rig.favouriteRows(), QStringList({itemId(0)}));
  EXPECT_TRUE(rig.listed(0));
  EXPECT_FALSE(rig.listed(1));
}

// A flush commits both pending moves without any timer being advanced. Item 2 never moved, so its
// mark stays.
TEST_F(TrashActionsTest, FlushingBeforeTheWindowClosesCommitsEveryPendingMove) {
  rig.addItems(3);
  rig.favourite({itemId(0), itemId(1), itemId(2)});
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0}))));
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({1}))));
  EXPECT_TRUE(await(rig.actions.flushPendingUndos()));
  EXPECT_FALSE(rig.actions.canUndo());
  EXPECT_EQ(rig.favouriteRows(), QStringList({itemId(2)}));
}

TEST_F(TrashActionsTest, MarksThatCannotBeClearedAreLoggedAndTheMoveStaysCommitted) {
  rig.addItems(1);
  rig.favourite({itemId(0)});
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0}))));
  // Set after the move, so that the failure hits the commit and not the move itself.
  rig.clearMarks.failing = true;
  // The flush still answers true: marks that can't be cleared are logged and don't keep the move
  // pending.
  EXPECT_TRUE(await(rig.actions.flushPendingUndos()));
  EXPECT_EQ(
      rig.logged,
      QStringList({"ações: falha ao limpar as marcas do que foi para o Lixo: runtime_error"}));
  EXPECT_FALSE(rig.actions.canUndo());
  EXPECT_EQ(inTrash(), 1);
}

TEST_F(TrashActionsTest, ASecondMoveConfirmedWhileTheFirstRunsAnswersFalse) {
  // The ranges 0 to 50 and 1 to 51 each hold 51 items, one over the limit, so both moves stop at a
  // dialog and can be open together.
  rig.addItems(52);
  auto first = rig.start(rig.actions.moveToTrash(rig.context(), rig.range(0, 51)));
  ASSERT_NE(rig.topDialog(), nullptr);
  auto* firstDialog = rig.topDialog();
  // An open question doesn't block another move. The refusal comes after the answer, once the
  // first move is running.
  auto second = rig.start(rig.actions.moveToTrash(rig.context(), rig.range(1, 52)));
  auto* secondDialog = rig.topDialog();
  ASSERT_NE(secondDialog, firstDialog);
  // Both answers arrive before the first move has ended.
  firstDialog->close(true);
  secondDialog->close(true);
  EXPECT_TRUE(rig.finish(first));
  // The refused move answers false without a toast, and its one item of its own, number 51, keeps
  // its file out of the trash.
  EXPECT_FALSE(rig.finish(second));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 51 items went to the Trash.+undo"}));
  EXPECT_EQ(inTrash(), 51);
  EXPECT_EQ(rig.actions.pendingUndos().size(), 1u);
}

TEST_F(TrashActionsTest, AWindowGoneDuringTheMoveGetsNoToastAndTheMarksGoAtOnce) {
  rig.addItems(51);
  rig.favourite({itemId(0)});
  // A child of the window serves as the move's view, so that it can be deleted while the rig's
  // window stays.
  auto* panel = new QWidget(&rig.w.window);
  // The QPointer turns null when the panel is deleted, which is how the running move can tell that
  // its view is gone.
  auto running = rig.start(rig.actions.moveToTrash(QPointer<QWidget>(panel), rig.range(0, 51)));
  ASSERT_NE(rig.topDialog(), nullptr);
  rig.topDialog()->close(true);
  // The panel must not go before the move is running; deleted earlier, it would test a view lost
  // before the start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.actions.busy(); }));
  delete panel;  // the move has started and now finds its view gone
  EXPECT_TRUE(rig.finish(running));
  // With no view there is no toast to offer an undo, so the marks are cleared without the timers
  // being advanced. The files still go to the trash.
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.favouriteRows().isEmpty(); }));
  EXPECT_TRUE(rig.toastLines().isEmpty());
  EXPECT_FALSE(rig.actions.canUndo());
  EXPECT_EQ(inTrash(), 51);
}

TEST_F(TrashActionsTest, TheWindowsWordingAsksEvenForOneItemAndOffersNoUndo) {
  rig.addItems(1);
  rig.favourite({itemId(0)});
  // Switches the window to the Windows behaviour on whatever host runs the test. It is set before
  // the move starts, since the dialog's wording already depends on it.
  rig.w.window.setProperty(vellora::kit::kWindowsPlatformProperty, true);
  auto running = rig.start(rig.actions.moveToTrash(rig.context(), rig.entries({0})));
  EXPECT_EQ(rig.dialogLines(),
            QStringList({"Move 1 item to the Recycle Bin?",
                         "The files leave their folders and stay in the Windows Recycle Bin, "
                         "where you can restore them.",
                         "[Cancel]", "[Move to Recycle Bin]"}));
  rig.press("Move to Recycle Bin");
  EXPECT_TRUE(rig.finish(running));
  EXPECT_EQ(rig.toastLines(), QStringList({"info: 1 item went to the Recycle Bin."}));
  // Without an undo there is nothing to wait for: the move is final at once and the mark goes
  // without a timer.
  EXPECT_FALSE(rig.actions.canUndo());
  EXPECT_EQ(rig.favouriteRows(), QStringList());
}

}  // namespace

namespace {

// One dropped table makes both directions fail: first the undo of a finished move, then a new
// move. Each failure gives one log line and one error toast.
TEST_F(TrashActionsTest, FailuresOfTheMoveAndOfTheUndoAreLoggedAndTold) {
  rig.addItems(2);
  rig.favourite({itemId(0)});
  EXPECT_TRUE(await(rig.actions.moveToTrash(rig.context(), rig.entries({0}))));
  // The rows cannot be written back: the files come back, the rows do not.
  rig.libraryRaw->exec("DROP TABLE library_item_model");
  rig.logged.clear();
  await(rig.actions.undoTrash(rig.context()));
  ASSERT_EQ(rig.logged.size(), 1);
  EXPECT_TRUE(rig.logged.front().startsWith("ações: falha ao desfazer o Lixo: "))
      << rig.logged.front().toStdString();
  EXPECT_EQ(rig.toastLines(),
            QStringList({"error: Couldn't bring them back. The files are still in the system "
                         "Trash."}));
  EXPECT_EQ(rig.favouriteRows(), QStringList());

  rig.toasts.clear();
  rig.logged.clear();
  EXPECT_FALSE(await(rig.actions.moveToTrash(rig.context(), rig.entries({1}))));
  ASSERT_EQ(rig.logged.size(), 1);
  EXPECT_TRUE(rig.logged.front().startsWith("ações: falha ao apagar: "))
      << rig.logged.front().toStdString();
  EXPECT_EQ(rig.toastLines(), QStringList({"error: Couldn't move to the Trash."}));
  // A failed move must also end the busy state, or later moves would be refused.
  EXPECT_FALSE(rig.actions.busy());
  // The move fails before it touches the disk, so the file is still in its folder.
  EXPECT_TRUE(onDisk(1));
}

}  // namespace
