#pragma once

#include "app/views/grid/desktop_media_grid.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace vellora::views::testing {

// One frame of the grid and the steps it queued after it, each waited for by its event rather
// than by a number of turns of the event loop: the window is exposed (a first paint waits for
// that), the viewport paints, then the loop turns until the grid has no step left queued after
// the frame. The 60 s limits only keep a broken grid from hanging the test; a wait that runs
// out names itself.
inline void runGridFrame(DesktopMediaGrid& grid) {
  if (grid.isVisible() && !QTest::qWaitForWindowExposed(grid.window(), 60'000)) {
    ADD_FAILURE() << "the grid's window was not exposed";
    return;
  }
  grid.viewport()->repaint();
  QDeadlineTimer limit(60'000);
  while (grid.afterFramePending() && !limit.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  if (grid.afterFramePending()) ADD_FAILURE() << "the step after the frame did not run";
  // What that step asked for (a repaint after a jump) is done on the same turn.
  QCoreApplication::processEvents();
}

}  // namespace vellora::views::testing
