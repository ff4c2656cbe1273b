// The view shown while the Hidden section is locked, under QTest.

#include "app/views/hidden/hidden_locked_view.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/empty_state.h"
#include "app/kit/mg/styled_label.h"
#include "tests/support/async.h"
#include "tests/support/english_root.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vellora;
using vellora::testing::spin;
using views::HiddenLockedView;

namespace {

// Gives the view a real area, so that it gets a paint event, which the prompt waits for.
struct Root : vellora::testing::EnglishRoot {
  Root() { window.resize(600, 400); }
};

}  // namespace

TEST(HiddenLockedView, AsksOnceAfterItsFirstFrameWhenTheUserJustCame) {
  Root root;
  QStringList calls;
  bool promptOnShow = true;
  HiddenLockedView::Inputs inputs;
  inputs.promptOnShow = true;
  // Must run before onUnlock, as the expected order of `calls` shows, so the owner of the inputs
  // knows the prompt is spent before it begins.
  inputs.onPromptShown = [&] {
    calls << "shown";
    promptOnShow = false;
  };
  inputs.onUnlock = [&] { calls << "unlock"; };
  // The window is the Qt parent and deletes the view, so the test doesn't.
  auto* view = new HiddenLockedView(inputs, &root.window);
  view->resize(root.window.size());
  root.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root.window));
  // The prompt is put off until after the paint, so the event loop must turn before it can be
  // seen.
  spin(20);
  EXPECT_EQ(calls, QStringList({"shown", "unlock"}));
  // The inputs still say promptOnShow, so it is the view that remembers having asked.
  view->repaint();
  spin(20);
  EXPECT_EQ(calls.size(), 2) << "one prompt per visit";

  EXPECT_EQ(view->emptyState()->titleLabel()->text(), "Hidden items are protected");
  EXPECT_EQ(view->unlockButton()->objectName(), "hidden-unlock");
  QTest::mouseClick(view->unlockButton(), Qt::LeftButton);
  EXPECT_EQ(calls.last(), "unlock");
}

TEST(HiddenLockedView, ViewHiddenBeforeItsFirstFramePromptsNothing) {
  Root root;
  int unlocks = 0;
  HiddenLockedView::Inputs inputs;
  inputs.promptOnShow = true;
  inputs.onUnlock = [&] { ++unlocks; };
  auto* view = new HiddenLockedView(inputs, &root.window);
  root.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root.window));
  view->repaint();  // the frame is painted, then the view goes before the prompt's turn
  // No event loop turn may come between the repaint and this call, or the waiting prompt would
  // run.
  view->hide();
  spin(20);
  EXPECT_EQ(unlocks, 0);
}

TEST(HiddenLockedView, TheFailureLineFollowsTheLastAttempt) {
  Root root;
  HiddenLockedView::Inputs inputs;
  auto* view = new HiddenLockedView(inputs, &root.window);
  const QString hint = "Unlock with Touch ID or your Mac password.";
  EXPECT_EQ(view->emptyState()->messageLabel()->text(), hint);
  // The line is appended below the hint, and clearing the flag brings back the hint alone.
  view->setLastAttemptFailed(true);
  EXPECT_EQ(view->emptyState()->messageLabel()->text(), hint + "\nCouldn't unlock. Try again.");
  view->setLastAttemptFailed(false);
  EXPECT_EQ(view->emptyState()->messageLabel()->text(), hint);
}
