/*
 * Checks how a window's layout is judged, stored and tracked between runs. Saved bounds are tested
 * against display areas, then read and written as text values in a preferences file inside a
 * temporary folder. The controller tests build on the same file: a published move changes the
 * layout in memory at once and reaches the file after a quiet period on a manual clock, or earlier
 * through a flush. Results are read back through newly built preferences, so a passing check means
 * the value reached the disk.
 */
#include "app/shell/window_bounds.h"
#include "app/shell/window_layout_controller.h"
#include "app/shell/window_layout_preferences.h"

#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <limits>

using namespace vellora::shell;
using vellora::testing::await;
using vellora::testing::LogCapture;

namespace {

// Two conditions must hold together: some area shows at least a quarter of the window, and some
// area overlaps its top 28 pixels. The two areas may differ.
TEST(WindowBoundsTest, VisibleWhenAQuarterIsShownAndTheTitleStripReachable) {
  const QRectF left(0, 0, 1920, 1080);
  const QRectF right(1920, 0, 1280, 1024);
  struct Case {
    const char* name;
    MgWindowBounds bounds;
    QList<QRectF> areas;
    bool visible;
  };
  // In the two-display row with the strip only on the other, the window is 1000 by 800 from (1420,
  // 60). The first area shows 500 by 760 of it, 47.5 %, but starts at y 100, below the strip at 60
  // to 88. The second shows just 500 by 30, yet holds that strip. In the edge row the strip spans
  // y 1080 to 1108, exactly between the areas, so an overlap of zero height does not count
  // although 392 of 420 rows are shown.
  const Case cases[] = {
      {"inside one display", {100, 100, 1380, 920, false}, {left}, true},
      {"on a display that was disconnected", {2000, 100, 3000, 900, false}, {left}, false},
      // 30 % on the display, but the top 28 pixels above every work area.
      {"title strip above every area", {100, -700, 1100, 300, false}, {left}, false},
      {"across two displays, strip on the second",
       {1700, 100, 2700, 900, false},
       {QRectF(0, 200, 1920, 880), right},
       true},
      {"a quarter on one display, the strip only on the other",
       {1420, 60, 2420, 860, false},
       {QRectF(0, 100, 1920, 980), QRectF(1920, 0, 1280, 90)},
       true},
      {"less than a quarter anywhere", {1800, 0, 2800, 1000, false}, {left}, false},
      {"the strip only touches an edge",
       {100, 1080, 900, 1500, false},
       {left, QRectF(0, 1108, 900, 900)},
       false},
      {"no areas", {100, 100, 900, 700, false}, {}, false},
      {"empty bounds", {100, 100, 100, 700, false}, {left}, false},
      {"inverted bounds", {100, 700, 900, 100, false}, {left}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bounds hold left, top, right and bottom, so {1800, 0, 2800, 1000} has 120 of its 1000
    // columns on a display 1920 wide: 12 %, too little.
    EXPECT_EQ(isWindowBoundsVisible(c.bounds, c.areas), c.visible);
  }
}

TEST(WindowBoundsTest, ValuesCompareCopyAndPrint) {
  const MgWindowBounds bounds{10, 20, 1290, 840.5, true};
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(bounds, (MgWindowBounds{10, 20, 1290, 840.5, true}));
  EXPECT_NE(bounds, (MgWindowBounds{10, 20, 1290, 840.5, false}));
  EXPECT_EQ(bounds.toString(),
            "MgWindowBounds(Rect.fromLTRB(10.0, 20.0, 1290.0, 840.5), maximized: true)");

  const MgWindowLayout defaults;
  EXPECT_EQ(defaults.toString(),
            "MgWindowLayout(null, sidebar: 260.0/true, inspector: 320.0/true)");
  // Fields left out of the change keep their value, which is why the sidebar width is still 260
  // below.
  const MgWindowLayout changed = defaults.copyWith({.bounds = bounds, .inspectorVisible = false});
  EXPECT_EQ(changed.bounds, bounds);
  EXPECT_FALSE(changed.inspectorVisible);
  EXPECT_EQ(changed.sidebarWidth, 260);
  // Passing an empty optional clears the bounds, which differs from leaving the field out. Without
  // that difference a layout could not go back to having no bounds.
  EXPECT_EQ(changed.copyWith({.bounds = std::optional<MgWindowBounds>()}).bounds, std::nullopt);
  EXPECT_NE(changed, defaults);
}

// Each test gets its own fixture and so its own folder; nothing stored by one test is seen by
// another.
class WindowLayoutPreferencesTest : public ::testing::Test {
 protected:
  // Replaces the whole file, so keys of an earlier call are gone. The file is closed when the
  // function returns, before a reader opens it.
  void store(const QJsonObject& values) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(values).toJson());
  }
  QString path() const { return dir.filePath("preferences.json"); }
  // A new start of the app over the file.
  std::unique_ptr<WindowLayoutPreferences> restart() {
    // A new PreferencesFile is built on every call, so no value held in memory by an earlier one
    // can answer for the disk.
    return std::make_unique<WindowLayoutPreferences>(
        PreferenceStore(std::make_shared<PreferencesFile>(path())));
  }

  QTemporaryDir dir;
};

TEST_F(WindowLayoutPreferencesTest, LoadReadsWhatIsUsableAndDefaultsTheRest) {
  const MgWindowLayout defaults;
  struct Case {
    const char* name;
    QJsonObject stored;
    MgWindowLayout expected;
  };
  // Each key falls back by itself. Widths outside the range are clamped (100 becomes 200, 900
  // becomes 480), while text that is no finite number gives the default. Bounds are stored as
  // position and size but held as edges: x -40.5 with width 1000 gives the right edge 959.5. A
  // wrong type in a coordinate or a zero width drops the bounds entirely, whereas a maximized flag
  // of the wrong type just counts as false.
  const Case cases[] = {
      {"nothing stored", {}, defaults},
      {"saved layout",
       {{"desktop_window_bounds",
         R"({"x":-40.5,"y":30,"width":1000,"height":700,"maximized":true})"},
        {"desktop_sidebar_width", "300"},
        {"desktop_sidebar_visible", "false"},
        {"desktop_inspector_width", "300.5"},
        {"desktop_inspector_visible", "true"}},
       {MgWindowBounds{-40.5, 30, 959.5, 730, true}, 300, false, 300.5, true}},
      {"widths below, above, not a number",
       {{"desktop_sidebar_width", "100"}, {"desktop_inspector_width", "900"}},
       defaults.copyWith({.sidebarWidth = 200, .inspectorWidth = 480})},
      {"sidebar abc, inspector NaN",
       {{"desktop_sidebar_width", "abc"}, {"desktop_inspector_width", "NaN"}},
       defaults},
      {"inspector width infinite", {{"desktop_inspector_width", "inf"}}, defaults},
      {"visibility no", {{"desktop_inspector_visible", "no"}}, defaults},
      {"bounds not JSON", {{"desktop_window_bounds", "{x: 1"}}, defaults},
      {"bounds width 0",
       {{"desktop_window_bounds", R"({"x":0,"y":0,"width":0,"height":700})"}},
       defaults},
      {"bounds with a text number",
       {{"desktop_window_bounds", R"({"x":"0","y":0,"width":800,"height":700})"}},
       defaults},
      {"bounds as an array", {{"desktop_window_bounds", "[1,2,3,4]"}}, defaults},
      {"maximized as a text",
       {{"desktop_window_bounds", R"({"x":0,"y":0,"width":800,"height":600,"maximized":"yes"})"}},
       defaults.copyWith({.bounds = MgWindowBounds{0, 0, 800, 600, false}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.stored);
    // Capturing starts before the load, because unusable values must fall back without a log line;
    // logging is kept for a file that cannot be read.
    LogCapture log;
    EXPECT_EQ(await(restart()->load()), c.expected);
    EXPECT_TRUE(log.lines.isEmpty());
  }
}

TEST_F(WindowLayoutPreferencesTest, SavedBoundsAreJsonInTheirOrderAndLoadBack) {
  // A key that belongs to another feature is there first, to show that saving the layout keeps it.
  store({{"theme_mode", "dark"}});
  auto preferences = restart();
  const MgWindowBounds bounds{12, 34, 1292, 854, false};
  // Edges turn back into sizes on saving: 1292 - 12 = 1280 wide and 854 - 34 = 820 high.
  await(preferences->saveBounds(bounds));
  await(preferences->write(WindowLayoutPreferences::kSidebarWidth, "333.0"));
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
  // The bounds are JSON text inside a JSON string, so comparing text also pins the member order
  // and the ".0" on whole numbers.
  EXPECT_EQ(saved.value("desktop_window_bounds").toString(),
            R"({"x":12.0,"y":34.0,"width":1280.0,"height":820.0,"maximized":false})");
  EXPECT_EQ(saved.value("theme_mode").toString(), "dark");
  const MgWindowLayout loaded = await(restart()->load());
  EXPECT_EQ(loaded.bounds, bounds);
  EXPECT_EQ(loaded.sidebarWidth, 333);
}

TEST_F(WindowLayoutPreferencesTest, AnUnreadableFileLoadsDefaultsAndIsNeverReplaced) {
  // Something the store cannot read stands where the file should be (a folder: permissions do
  // not stop a test run with every right).
  ASSERT_TRUE(QDir().mkpath(path()));
  // A file inside the folder would be lost if a save removed the folder and put a new file in its
  // place.
  QFile marker(path() + "/kept");
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.write("user data");
  marker.close();

  auto preferences = restart();
  LogCapture log;
  EXPECT_EQ(await(preferences->load()), MgWindowLayout{});
  // Both saves must complete normally although nothing can be written; an exception here would
  // fail the test.
  await(preferences->saveBounds({0, 0, 800, 600, false}));
  await(preferences->write(WindowLayoutPreferences::kSidebarVisible, "false"));
  // One line for each failed operation: the load, the bounds and the sidebar key.
  ASSERT_EQ(log.lines.size(), 3);
  for (const QString& line : log.lines) {
    EXPECT_TRUE(line.startsWith("janela: falha nas preferências do leiaute: "))
        << line.toStdString();
  }
  EXPECT_TRUE(QFileInfo(path()).isDir());
  EXPECT_TRUE(QFile::exists(path() + "/kept"));
  // A failed save must not leave a temporary file beside the path either.
  EXPECT_FALSE(QFile::exists(path() + ".tmp"));
}

// The controller over manual timers and a real preferences file.
class WindowLayoutControllerTest : public WindowLayoutPreferencesTest {
 protected:
  // Reads past the controller and its preferences, straight from the file, so a write still
  // pending shows as no value.
  std::optional<QString> savedBounds() {
    return await(PreferenceStore(std::make_shared<PreferencesFile>(path()))
                     .getString(WindowLayoutPreferences::kBounds));
  }

  // The order of these members matters: the timers use the clock, and the controller uses the
  // stream, the preferences and the timers, so it is built last and destroyed first. The folder
  // belongs to the base class and therefore exists before restart() runs.
  vellora::core::ManualClock clock;
  vellora::kit::ManualTimerScheduler timers{clock};
  vellora::core::Publisher<MgWindowBounds> moves;
  std::unique_ptr<WindowLayoutPreferences> preferences = restart();
  WindowLayoutController controller{moves.stream(), *preferences, timers};
};

// The second move at 300 ms restarts the wait, so the save is due at 800 ms. At 799 ms the file
// must still hold nothing.
TEST_F(WindowLayoutControllerTest, ChangesAreSavedOnce500MsAfterTheLast) {
  moves.publish({0, 0, 800, 600, false});
  timers.advanceMs(300);
  moves.publish({10, 0, 810, 600, false});
  EXPECT_EQ(controller.layout().bounds, (MgWindowBounds{10, 0, 810, 600, false}));
  timers.advanceMs(499);
  // Saving is asynchronous, so the event loop gets turns here; otherwise a write started too early
  // might not have landed yet and would go unnoticed.
  vellora::testing::spin(20);
  EXPECT_EQ(savedBounds(), std::nullopt);
  timers.advanceMs(1);
  // The timer has fired, but the write it starts finishes later in the event loop, hence the
  // polling.
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return savedBounds().has_value(); }));
  EXPECT_EQ(await(restart()->load()).bounds, (MgWindowBounds{10, 0, 810, 600, false}));
  EXPECT_EQ(controller.pendingBounds(), std::nullopt);
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(WindowLayoutControllerTest, FlushSavesAtOnceAndDisposeDropsPendingBounds) {
  moves.publish({5, 5, 805, 605, true});
  await(controller.flushBounds());
  EXPECT_EQ(await(restart()->load()).bounds, (MgWindowBounds{5, 5, 805, 605, true}));
  // The flush must also cancel the waiting timer, or the same bounds would be saved a second time.
  EXPECT_EQ(timers.pendingCount(), 0);
  await(controller.flushBounds());  // nothing pending: nothing written

  moves.publish({7, 7, 807, 607, false});
  // Drops the bounds ending in 807 before their timer is due. Neither the 1000 ms that follow nor
  // the later flush may write them, so the file keeps the flushed ones.
  controller.dispose();
  timers.advanceMs(1000);
  moves.publish({9, 9, 809, 609, false});  // no longer followed
  await(controller.flushBounds());
  vellora::testing::spin(20);
  EXPECT_EQ(await(restart()->load()).bounds, (MgWindowBounds{5, 5, 805, 605, true}));
}

TEST_F(WindowLayoutControllerTest, PaneSettersWriteTheirKeyOnlyWhenTheValueChanges) {
  std::vector<MgWindowLayout> published;
  auto listening =
      controller.layoutChanges().listen([&](const MgWindowLayout& l) { published.push_back(l); });
  auto stored = [&](const QString& key) {
    return await(PreferenceStore(std::make_shared<PreferencesFile>(path())).getString(key));
  };
  struct Step {
    const char* name;
    // Held as a function because the call must start when its step is reached, not when the table
    // is built.
    std::function<QCoro::Task<>()> call;
    QString key;
    std::optional<QString> text;  // none: nothing written
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The steps share one controller and build on each other: the sidebar toggle stores "true"
  // because the step before it hid the sidebar. Setters store a width as given, 600.5 included;
  // the limits apply on loading.
  const Step steps[] = {
      {"sidebar shown already", [&] { return controller.setSidebarVisible(true); },
       WindowLayoutPreferences::kSidebarVisible, std::nullopt},
      {"sidebar hidden", [&] { return controller.setSidebarVisible(false); },
       WindowLayoutPreferences::kSidebarVisible, u"false"_qs},
      {"toggle sidebar", [&] { return controller.toggleSidebar(); },
       WindowLayoutPreferences::kSidebarVisible, u"true"_qs},
      {"inspector shown already", [&] { return controller.setInspectorVisible(true); },
       WindowLayoutPreferences::kInspectorVisible, std::nullopt},
      {"toggle inspector", [&] { return controller.toggleInspector(); },
       WindowLayoutPreferences::kInspectorVisible, u"false"_qs},
      {"sidebar width unchanged", [&] { return controller.setSidebarWidth(260); },
       WindowLayoutPreferences::kSidebarWidth, std::nullopt},
      {"sidebar width", [&] { return controller.setSidebarWidth(300); },
       WindowLayoutPreferences::kSidebarWidth, u"300.0"_qs},
      {"inspector width, unclamped", [&] { return controller.setInspectorWidth(600.5); },
       WindowLayoutPreferences::kInspectorWidth, u"600.5"_qs},
      {"inspector width not a number", [&] { return controller.setInspectorWidth(nan); },
       WindowLayoutPreferences::kInspectorWidth, u"nan"_qs},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The marker is written around the controller, so its state stays as it was. A step that
    // should write nothing must leave the marker in place, which also catches a needless write of
    // the same value.
    await(preferences->write(step.key, u"marker"_qs));
    const std::size_t before = published.size();
    await(step.call());
    EXPECT_EQ(stored(step.key), step.text.value_or(u"marker"_qs));
    // Listeners hear of a change exactly when a key is written: one layout per write, none
    // otherwise.
    EXPECT_EQ(published.size(), before + (step.text ? 1 : 0));
  }
  EXPECT_EQ(controller.layout().sidebarWidth, 300);
  EXPECT_TRUE(controller.layout().sidebarVisible);
  EXPECT_FALSE(controller.layout().inspectorVisible);
}

}  // namespace
