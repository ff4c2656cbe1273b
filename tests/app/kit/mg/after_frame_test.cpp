/*
 * Checks that a step handed to runAfterFrame waits for the widget's next paint, or for the next
 * event-loop turn when the widget is not visible. The fixture shows a window and waits for a first
 * paint, so later paints can be counted against it. The last test covers widgets destroyed before
 * or during their step.
 */
#include "app/kit/mg/after_frame.h"

#include "tests/support/async.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace vellora::kit;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

class CountedPaints final : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

class AfterFrameTest : public ::testing::Test {
 protected:
  AfterFrameTest() {
    window.resize(200, 100);
    widget = new CountedPaints(&window);
    widget->resize(100, 50);
    window.show();
    // Without this wait the window's first paint could be mistaken for the frame that a test is
    // waiting for.
    EXPECT_TRUE(spinUntil([&] { return widget->paints > 0; }));
  }

  QWidget window;
  CountedPaints* widget = nullptr;
};

TEST_F(AfterFrameTest, AStepRunsOnceAfterTheNextFrameIsDrawn) {
  const int paintsBefore = widget->paints;
  int runs = 0;
  // Starts below any real count, so a step that never ran cannot pass the comparison.
  int paintsSeen = -1;
  runAfterFrame(widget, [&] {
    ++runs;
    paintsSeen = widget->paints;
  });
  EXPECT_EQ(runs, 0) << "never at once";
  ASSERT_TRUE(spinUntil([&] { return runs > 0; }));
  EXPECT_GT(paintsSeen, paintsBefore) << "the frame was drawn before the step ran";
  // A further paint must not run the step again.
  widget->update();
  spin(20);
  EXPECT_EQ(runs, 1);
}

TEST_F(AfterFrameTest, AWidgetOffScreenRunsItsStepOnTheNextTurn) {
  const struct {
    const char* what;
    bool hideFirst;      // hidden before the step is asked for
    bool hideAfterward;  // hidden before its frame
  } cases[] = {{"never shown", true, false}, {"hidden before its frame", false, true}};
  for (const auto& c : cases) {
    auto* other = new CountedPaints(&window);
    other->resize(50, 50);
    // A child added to a window already shown stays hidden until show() is called, so both cases
    // set their state explicitly.
    if (c.hideFirst) other->hide();
    if (!c.hideFirst) other->show();
    int runs = 0;
    runAfterFrame(other, [&] { ++runs; });
    if (c.hideAfterward) other->hide();
    EXPECT_EQ(runs, 0) << c.what;
    // A single turn has to be enough, since no paint will come to trigger the step.
    QApplication::processEvents();
    EXPECT_EQ(runs, 1) << c.what;
    delete other;
  }
}

TEST_F(AfterFrameTest, NothingRunsForAWidgetThatWentAndAStepMayDestroyItsWidget) {
  auto* doomed = new CountedPaints(&window);
  doomed->show();
  bool ran = false;
  runAfterFrame(doomed, [&] { ran = true; });
  // Deleted while its step is still waiting; the step must go with it.
  delete doomed;
  spin(30);
  EXPECT_FALSE(ran);

  // QPointer turns null when the widget is destroyed, which lets the test confirm the deletion
  // made inside the step.
  QPointer<QWidget> removed = new CountedPaints(&window);
  removed->show();
  runAfterFrame(removed, [&] {
    ran = true;
    delete removed.data();
  });
  ASSERT_TRUE(spinUntil([&] { return ran; }));
  spin(10);
  EXPECT_TRUE(removed.isNull());
}

}  // namespace
