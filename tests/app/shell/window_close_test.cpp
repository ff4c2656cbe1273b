/*
 * Checks that closing the window waits for work that must finish first, and that a failure keeps
 * the window open. The guard's task list is tested alone over a service without a window, then
 * with a real widget whose close requests the guard holds back once installed. `FakeTask` supplies
 * tasks that succeed, refuse or throw on demand, and `LogCapture` catches what is logged about
 * them. The last tests cover the upload stop, which unlike the other tasks reports success even
 * when stopping fails or takes too long.
 */
#include "app/shell/stop_uploads_task.h"
#include "app/shell/window_close_guard.h"
#include "app/shell/window_layout_controller.h"
#include "app/shell/window_service.h"

#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

using namespace vellora::shell;
using vellora::testing::await;
using vellora::testing::LogCapture;
using vellora::testing::spinUntil;

namespace {

// A type of its own because the log lines give the exception's class name: the tests look for
// "DiskFull", not for the message "disk full".
class DiskFull : public std::runtime_error {
 public:
  DiskFull() : std::runtime_error("disk full") {}
};

enum class Answer { yes, no, throws };

// A before-close task that answers after a moment, as a real write does, and counts its runs.
struct FakeTask {
  explicit FakeTask(Answer answer = Answer::yes, QStringList* order = nullptr, QString name = {})
      : answer(answer), order(order), name(std::move(name)) {}

  Answer answer;
  int runs = 0;
  QStringList* order;
  QString name;

  WindowCloseGuard::Task task() {
    // The task holds a pointer to this object, which must stay at the same address until the last
    // run. `answer` is read after the pause on each run, so a test can change it between two
    // attempts. A run is counted before it throws, so failed runs count too.
    return [this]() -> QCoro::Task<bool> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(5));
      ++runs;
      if (order) *order << name;
      if (answer == Answer::throws) throw DiskFull();
      co_return answer == Answer::yes;
    };
  }
};

TEST(WindowCloseGuardTest, RunsEveryTaskInOrderAndAnswersWhetherAllSucceeded) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    bool result;
    QStringList log;
  };
  const Case cases[] = {
      {"all succeed", {Answer::yes, Answer::yes}, true, {}},
      {"one refuses, without a log line", {Answer::no, Answer::yes}, false, {}},
      {"one throws, the next still runs",
       {Answer::throws, Answer::yes},
       false,
       {"janela: falha ao gravar antes de fechar: DiskFull"}},
      {"no tasks", {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowService window([] { return nullptr; });
    WindowCloseGuard guard(window);
    QStringList order;
    std::vector<std::unique_ptr<FakeTask>> tasks;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      // Kept on the heap because the tasks point back to their `FakeTask`, and a growing vector
      // would move objects stored directly in it.
      tasks.push_back(std::make_unique<FakeTask>(c.answers[i], &order, QString::number(i)));
      guard.addTask(tasks.back()->task());
    }
    LogCapture log;
    EXPECT_EQ(await(guard.runTasks()), c.result);
    QStringList expectedOrder;
    for (std::size_t i = 0; i < c.answers.size(); ++i) expectedOrder << QString::number(i);
    // All indices are expected even where the first task fails: {throws, yes} must still give "0",
    // "1". One failure decides the result but does not cut the run short.
    EXPECT_EQ(order, expectedOrder);
    EXPECT_EQ(log.lines, c.log);
  }
}

TEST(WindowCloseGuardTest, ARunWorksOnTheTasksAsTheyWereWhenItStarted) {
  WindowService window([] { return nullptr; });
  WindowCloseGuard guard(window);
  FakeTask late;
  WindowCloseGuard::TaskHandle second;
  bool firstRan = false;
  // `second` is captured by reference because its handle does not exist yet. It is filled in
  // below, before the run starts.
  guard.addTask([&]() -> QCoro::Task<bool> {
    firstRan = true;
    guard.addTask(late.task());
    guard.removeTask(second);
    co_return true;
  });
  FakeTask removed;
  second = guard.addTask(removed.task());
  EXPECT_TRUE(await(guard.runTasks()));
  EXPECT_TRUE(firstRan);
  EXPECT_EQ(removed.runs, 1);  // removed during the run, still part of it
  EXPECT_EQ(late.runs, 0);     // added during the run, not part of it
  // The first task and the late one remain: two at the start, one added, one removed.
  EXPECT_EQ(guard.taskCount(), 2);
}

TEST(WindowCloseGuardTest, RemovesATaskByIdentity) {
  WindowService window([] { return nullptr; });
  WindowCloseGuard guard(window);
  FakeTask shared;
  const auto first = guard.addTask(shared.task());
  guard.addTask(shared.task());  // the same work, added twice
  guard.removeTask(first);
  // Removing a handle that is already gone does nothing. In particular it must not take away the
  // other entry with the same work, so the count goes from 2 to 1 and stays there.
  guard.removeTask(first);
  EXPECT_EQ(guard.taskCount(), 1);
  await(guard.runTasks());
  EXPECT_EQ(shared.runs, 1);
}

// The guard over a real (offscreen) main window.
class GuardedWindowTest : public ::testing::Test {
 protected:
  GuardedWindowTest() {
    // Qt would otherwise quit the application when the last visible window closes, and these tests
    // go on using the event loop after that.
    QApplication::setQuitOnLastWindowClosed(false);
    await(window.setUpMainWindow(std::nullopt, QSize(640, 480), QSize(300, 200), "Vellora",
                                 vellora::kit::MgTitleBarStyle::hidden));
  }
  // The widget goes while the service and the guard still exist, since members are destroyed after
  // this body. Deleting is harmless if the `QPointer` has already become null.
  ~GuardedWindowTest() override { delete widget.data(); }

  // The user closes the window from its title bar.
  void requestClose() { widget->close(); }

  QPointer<QWidget> widget = new QWidget;
  WindowService window{[this] { return widget.data(); }};
  WindowCloseGuard guard{window};
};

TEST_F(GuardedWindowTest, BeforeInstallACloseIsNeverCancelled) {
  FakeTask refusing(Answer::no);
  guard.addTask(refusing.task());
  requestClose();
  EXPECT_FALSE(widget->isVisible());
  EXPECT_EQ(refusing.runs, 0);
}

TEST_F(GuardedWindowTest, TheWindowClosesOnlyOnceEveryTaskSucceeded) {
  FakeTask bounds, uploads(Answer::throws);
  guard.addTask(bounds.task());
  guard.addTask(uploads.task());
  guard.install();
  // A second install must change nothing. If it hooked the window twice, the run counts below
  // would come out too high.
  guard.install();
  LogCapture log;

  requestClose();
  ASSERT_TRUE(spinUntil([&] { return uploads.runs == 1; }));
  // The run has ended by now, but a close would follow it a little later. Spinning on gives a
  // wrong close time to show before visibility is checked.
  vellora::testing::spin(30);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(log.lines, QStringList{"janela: falha ao gravar antes de fechar: DiskFull"});

  // A second attempt runs every task again.
  uploads.answer = Answer::no;
  requestClose();
  ASSERT_TRUE(spinUntil([&] { return uploads.runs == 2; }));
  vellora::testing::spin(30);
  EXPECT_EQ(bounds.runs, 2);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(log.lines.size(), 1);  // a refusal logs nothing

  uploads.answer = Answer::yes;
  requestClose();
  ASSERT_TRUE(spinUntil([&] { return !widget->isVisible(); }));
  // Three attempts, three runs: a task that succeeded earlier is not skipped when another one
  // failed.
  EXPECT_EQ(bounds.runs, 3);
  // A close that came from the title bar leaves no lasting approval, in contrast to
  // `closeWindow()` in the next test.
  EXPECT_FALSE(guard.approved());
}

TEST_F(GuardedWindowTest, QuitRunsTheTasksOnceAndItsCloseIsApprovedAtOnce) {
  FakeTask bounds;
  guard.addTask(bounds.task());
  guard.install();
  // `closeWindow()` runs the tasks itself and then closes. That close passes through the guard as
  // well, and without the approval it would start a second run.
  await(guard.closeWindow());
  EXPECT_FALSE(widget->isVisible());
  EXPECT_TRUE(guard.approved());
  EXPECT_EQ(bounds.runs, 1);

  // Any later request goes through without the tasks.
  widget->show();
  // Visibility is checked right after the request with no spinning, so the close must pass at once
  // and not after a run of tasks.
  requestClose();
  EXPECT_FALSE(widget->isVisible());
  EXPECT_EQ(bounds.runs, 1);
}

TEST_F(GuardedWindowTest, QuitKeepsTheWindowWhenATaskRefuses) {
  FakeTask refusing(Answer::no);
  guard.addTask(refusing.task());
  guard.install();
  await(guard.closeWindow());
  EXPECT_TRUE(widget->isVisible());
  EXPECT_FALSE(guard.approved());
}

TEST_F(GuardedWindowTest, AMoveJustBeforeClosingIsSavedBeforeTheWindowCloses) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  WindowLayoutPreferences preferences(PreferenceStore(std::make_shared<PreferencesFile>(path)));
  vellora::kit::QtTimerScheduler timers;
  WindowLayoutController layout(window.boundsChanges(), preferences, timers);
  guard.addTask([&layout]() -> QCoro::Task<bool> {
    auto flushing = layout.flushBounds();
    co_await std::move(flushing);
    co_return true;
  });
  guard.install();

  widget->move(widget->pos() + QPoint(37, 11));
  ASSERT_TRUE(layout.pendingBounds().has_value());
  // Copied now because a successful flush empties the pending bounds.
  const MgWindowBounds moved = *layout.pendingBounds();
  // The close comes 100 ms after the move, when the 500 ms delay has not run out. The saved
  // position can then come from the guard's task alone, not from the timer.
  QTimer::singleShot(100, widget.data(), [this] { requestClose(); });
  ASSERT_TRUE(spinUntil([&] { return !widget->isVisible(); }));
  // Written before the window closed, long before the 500 ms debounce.
  WindowLayoutPreferences restarted(PreferenceStore(std::make_shared<PreferencesFile>(path)));
  EXPECT_EQ(await(restarted.load()).bounds, moved);
  EXPECT_EQ(layout.pendingBounds(), std::nullopt);
}

TEST(StopUploadsTaskTest, StopsARunningUploadAndAlwaysAnswersTrue) {
  int stops = 0;
  auto stop = [&]() -> QCoro::Task<> {
    ++stops;
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  };
  // With no upload running, the stop function is not even called.
  EXPECT_TRUE(await(stopUploadsBeforeClose([] { return false; }, stop)));
  EXPECT_EQ(stops, 0);
  LogCapture log;
  EXPECT_TRUE(await(stopUploadsBeforeClose([] { return true; }, stop)));
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(log.lines.isEmpty());

  auto failing = []() -> QCoro::Task<> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw DiskFull();
  };
  // The failure is logged but the answer stays true, so a failed stop does not hold the window
  // open.
  EXPECT_TRUE(await(stopUploadsBeforeClose([] { return true; }, failing)));
  EXPECT_EQ(log.lines, QStringList{"backup: o envio não parou a tempo: DiskFull"});
}

TEST(StopUploadsTaskTest, ACycleThatOverrunsIsLeftBehindAfterTheBound) {
  auto ended = std::make_shared<bool>(false);
  auto endless = [ended]() -> QCoro::Task<> {
    co_await QCoro::sleepFor(std::chrono::seconds(3));
    *ended = true;
  };
  LogCapture log;
  // The cycle needs 3 s and the bound is 200 ms, so the answer comes while `ended` is still false.
  // The log names the timeout where a thrown error's class would stand.
  EXPECT_TRUE(await(stopUploadsBeforeClose([] { return true; }, endless, 200)));
  EXPECT_FALSE(*ended);
  EXPECT_EQ(log.lines, QStringList{"backup: o envio não parou a tempo: UploadStopTimeout"});
}

}  // namespace
