/*
 * Drives a real AppRoot through its settings, theme, preparation and teardown paths against fake
 * services. Each test builds the root from the fixture, then publishes states through FakeSettings
 * or ends a preparation through ServicesRecord, and reads the outcome from the root's getters, its
 * home widget or the record's counters. The root owns its FakeServices, which write into the
 * shared record, so the counts can still be read once the root is gone. Scheduled switches and
 * theme transitions follow the manual clock and timers, so a test has to advance them before it
 * looks for a timed effect.
 */
#include "app/shell/app_root.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/library_panels.h"
#include "app/kit/qf/font_family.h"
#include "app/kit/qf/settings.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_mode.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/theme_variant.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/shell/app_root_homes.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "app/shell/window_layout_preferences.h"
#include "app/shell/window_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace vellora::shell {
namespace {

// A settings controller whose states the test publishes; it counts the refreshes it is asked.
class FakeSettings final : public AppSettingsController {
 public:
  FakeSettings() : AppSettingsController(AppSettingsState{}) {}

  // Emits the state directly, without going through onEvent, so publishing leaves refreshes and
  // loaded as they were.
  void publish(AppSettingsState state) { emitState(std::move(state)); }

  int refreshes = 0;
  // Stays empty until a startup event arrives, which tells "never loaded" apart from "loaded with
  // defaults".
  std::optional<StartupSettings> loaded;

 protected:
  // Records the event and completes without suspending or emitting a state: a refresh changes only
  // the counter until the test publishes something itself.
  QCoro::Task<> onEvent(AppSettingsEvent event) override {
    if (std::holds_alternative<AppSettingsRefreshRequested>(event)) ++refreshes;
    if (const auto* startup = std::get_if<StartupSettingsLoaded>(&event)) {
      loaded = startup->settings;
    }
    co_return;
  }
};

// What the root's services did; outlives the root that owns the services.
struct ServicesRecord {
  FakeSettings settings;
  core::Publisher<QString> syncedKeys;
  int preparations = 0;
  // A QPointer turns null when the root is destroyed, which is how finish() knows that nobody is
  // left to tell.
  QPointer<QObject> preparingRoot;
  std::function<void(DesktopAppStatus)> setStatus;
  bool started = false;
  int resumed = 0;
  int disposed = 0;
  int activity = 0;

  // Ends the preparation under way; a success starts the services (once).
  void finish(DesktopAppStatus status) {
    // Set before the callback runs, so that a root asking servicesStarted() from inside setStatus
    // already sees true. It is set even when the root is gone.
    if (status == DesktopAppStatus::ready) started = true;
    // Skips the callback when the root was destroyed or no preparation has begun yet.
    if (preparingRoot && setStatus) setStatus(status);
  }
};

// Holds references only, so the record, guard, preferences and timers must outlive the root that
// owns this object. The fixture's members do, because a root made in a test body is destroyed
// before the fixture.
class FakeServices final : public AppRootServices {
 public:
  FakeServices(ServicesRecord& record, WindowCloseGuard& guard,
               WindowLayoutPreferences& preferences, kit::TimerScheduler& timers)
      : record_(record), guard_(guard), preferences_(preferences), timers_(timers) {}

  AppSettingsController& settings() override { return record_.settings; }
  core::Stream<QString> syncedKeyChanges() override { return record_.syncedKeys.stream(); }
  WindowCloseGuard& closeGuard() override { return guard_; }
  WindowLayoutPreferences& layoutPreferences() override { return preferences_; }
  kit::TimerScheduler& timers() override { return timers_; }
  kit::SystemColorScheme* systemColorScheme() override { return nullptr; }
  QCoro::Task<DesktopAppStatus> prepareLibrary(
      QPointer<QObject> root, std::function<void(DesktopAppStatus)> setStatus) override {
    // A retry comes through here again: the count goes from 1 to 2, and the stored root and
    // callback are replaced, so finish() ends the latest preparation.
    ++record_.preparations;
    record_.preparingRoot = root;
    record_.setStatus = std::move(setStatus);
    co_return DesktopAppStatus::preparing;  // the test ends it with finish()
  }
  bool servicesStarted() const override { return record_.started; }
  void resumeServices() override { ++record_.resumed; }
  void disposeServices() override { ++record_.disposed; }
  void noteActivity() override { ++record_.activity; }
  void afterFirstFrame() override {}
  QWidget* createLibraryWindow(WindowLayoutController&, WindowService&, QWidget* parent) override {
    // The Qt parent owns the placeholder, so nothing here keeps or deletes it.
    return new LibraryWindowPlaceholder(parent);
  }

 private:
  ServicesRecord& record_;
  WindowCloseGuard& guard_;
  WindowLayoutPreferences& preferences_;
  kit::TimerScheduler& timers_;
};

class AppRootTest : public ::testing::Test {
 protected:
  std::unique_ptr<AppRoot> makeRoot(StartupSettings startup = {}) {
    // Each root gets services of its own but shares the fixture's window, guard, timers and
    // record, so counters add up across whatever one test does.
    return std::make_unique<AppRoot>(
        startup, MgWindowLayout{}, window,
        std::make_unique<FakeServices>(record, guard, preferences, timers));
  }
  static QDateTime at(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
  }

  // The order of these members matters: preferences takes its path from dir, guard refers to
  // window, and timers refer to clock, so each is built after what it uses and destroyed before
  // it.
  QTemporaryDir dir;
  WindowLayoutPreferences preferences{
      PreferenceStore(std::make_shared<PreferencesFile>(dir.filePath("preferences.json")))};
  WindowService window{[] { return nullptr; }};
  WindowCloseGuard guard{window};
  // Starts 30 seconds before the 08:00 switch, so a scheduled theme is due after exactly 30,000
  // ms.
  core::ManualClock clock{at(10, 7, 59, 30)};
  kit::ManualTimerScheduler timers{clock};
  ServicesRecord record;
};

// Sets the mode alone and leaves effectiveThemeMode at its default, so arming the watch depends on
// the chosen mode and not on the brightness in effect.
AppSettingsState withThemeMode(kit::QfThemeMode mode) {
  AppSettingsState state;
  state.themeMode = mode;
  return state;
}

TEST_F(AppRootTest, TheScheduledThemeSwitchesOnTimeAndCatchesAWallClockThatJumped) {
  auto root = makeRoot();
  record.settings.publish(withThemeMode(kit::QfThemeMode::scheduled));
  ASSERT_TRUE(root->themeWatch().isArmed());
  EXPECT_EQ(root->themeWatch().nextSwitch(), at(10, 8, 0));

  // 07:59:30 plus 29,999 ms is one millisecond short of 08:00; the next millisecond reaches it,
  // asks for one refresh and moves the next switch to 18:00.
  timers.advanceMs(29'999);
  EXPECT_EQ(record.settings.refreshes, 0);
  timers.advanceMs(1);
  EXPECT_EQ(record.settings.refreshes, 1);
  EXPECT_EQ(root->themeWatch().nextSwitch(), at(10, 18, 0));

  // Leaving scheduled mode disarms the watch. Entering it again computes the switch from the
  // current time, which is now 08:00, so the result is 18:00 and not the switch just passed.
  record.settings.publish(withThemeMode(kit::QfThemeMode::dark));
  EXPECT_FALSE(root->themeWatch().isArmed());
  record.settings.publish(withThemeMode(kit::QfThemeMode::scheduled));
  EXPECT_TRUE(root->themeWatch().isArmed());
  EXPECT_EQ(root->themeWatch().nextSwitch(), at(10, 18, 0));

  // A clock change that passes no switch time reports nothing.
  clock.setNow(at(10, 17, 0));
  timers.advanceMs(ScheduledThemeWatch::kWallClockCheckMs);
  EXPECT_EQ(record.settings.refreshes, 1);
  // Three hours of sleep: the monotonic timer still waits, the wall clock says 20:01.
  clock.setNow(at(10, 20, 0));
  // The jump went over 18:00, so this check asks for a single refresh and plans the following
  // switch for 08:00 the next day.
  timers.advanceMs(ScheduledThemeWatch::kWallClockCheckMs);
  EXPECT_EQ(record.settings.refreshes, 2);
  EXPECT_EQ(root->themeWatch().nextSwitch(), at(11, 8, 0));
}

TEST_F(AppRootTest, OnlyTheLookAndTheLanguageRebuildTheApp) {
  StartupSettings startup;
  startup.language = l10n::AppLanguages::english;
  auto root = makeRoot(startup);
  AppSettingsState state;
  // Published before the baseline is taken, so that any rebuild caused by going from the startup
  // settings to this state is not counted against the first case.
  record.settings.publish(state);
  const int builds = root->builds();

  struct Case {
    const char* name;
    std::function<void(AppSettingsState&)> change;
    bool rebuilds;
  };
  // The changes pile up on one state, so each publish differs from the one before by a single
  // field. The first four leave the count at the baseline; the last three raise it to baseline
  // plus 1, 2 and 3.
  const Case cases[] = {
      {"grid columns", [](AppSettingsState& s) { s.gridColumns = GridColumns::five; }, false},
      {"time format", [](AppSettingsState& s) { s.timeFormat = l10n::TimeFormat::full; }, false},
      {"timeline order", [](AppSettingsState& s) { s.timelineOrder = TimelineOrder::oldestFirst; },
       false},
      {"theme mode alone", [](AppSettingsState& s) { s.themeMode = kit::QfThemeMode::light; },
       false},
      {"language", [](AppSettingsState& s) { s.language = l10n::AppLanguages::deutsch; }, true},
      {"light variant",
       [](AppSettingsState& s) { s.lightThemeVariant = kit::lightModeVariants().at(1); }, true},
      {"brightness",
       [](AppSettingsState& s) { s.effectiveThemeMode = kit::ToolkitThemeMode::dark; }, true},
  };
  int expected = builds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(state);
    record.settings.publish(state);
    if (c.rebuilds) ++expected;
    EXPECT_EQ(root->builds(), expected);
  }
  EXPECT_EQ(root->localization().locale(), l10n::appLanguagesLocale(l10n::AppLanguages::deutsch));
  // The light fallback palette keeps the variant chosen earlier, although the last case turned the
  // brightness to dark.
  EXPECT_EQ(kit::QfPalette::fallback(kit::QfBrightness::light),
            kit::paletteFor(kit::QfBrightness::light, kit::lightModeVariants().at(1)));
}

// Brightness changes move the theme over 200 ms; the first theme and a new font apply at once.
TEST_F(AppRootTest, ANewBrightnessMovesTheThemeOver200Ms) {
  StartupSettings startup;
  startup.themeMode = kit::QfThemeMode::light;
  auto root = makeRoot(startup);
  // Looks the theme up anew on each call, so one lambda serves before, during and after the
  // transition.
  const auto shown = [&] { return kit::QfThemeScope::scopeOf(root.get())->theme(); };
  const kit::QfPalette& light = kit::paletteFor(kit::QfBrightness::light, startup.lightVariant);
  const kit::QfPalette& dark = kit::paletteFor(kit::QfBrightness::dark, startup.darkVariant);
  EXPECT_EQ(shown(), kit::buildAppTheme(kit::QfBrightness::light, light, startup.fontFamily));
  EXPECT_FALSE(root->themeTransition().running());

  AppSettingsState state;
  state.effectiveThemeMode = kit::ToolkitThemeMode::dark;
  record.settings.publish(state);
  EXPECT_TRUE(root->themeTransition().running());
  // No time has passed since the publish, so the transition is running but still shows its
  // starting colours.
  EXPECT_EQ(shown().palette->roles(), light.roles());
  timers.advanceMs(96);
  const auto background = [&] { return shown().palette->background(); };
  EXPECT_NE(background(), light.background());
  EXPECT_NE(background(), dark.background());
  // The blend is linear in time: 96 of 200 ms gives a fraction of 0.48 between light and dark.
  EXPECT_EQ(background(), light.lerp(dark, 96.0 / 200).background());
  // 96 + 112 = 208 ms, past the end, so the theme must equal the dark one exactly, without
  // overshooting.
  timers.advanceMs(112);
  EXPECT_FALSE(root->themeTransition().running());
  EXPECT_EQ(shown(), kit::buildAppTheme(kit::QfBrightness::dark, dark, startup.fontFamily));

  // The brightness stays dark here, so only the font differs and no transition starts.
  state.fontFamily = kit::QfFontFamily::manrope;
  record.settings.publish(state);
  EXPECT_FALSE(root->themeTransition().running());
  EXPECT_EQ(shown(), kit::buildAppTheme(kit::QfBrightness::dark, dark, kit::QfFontFamily::manrope));
}

TEST_F(AppRootTest, TheKitSettingsCarryTheAppsOwnLogo) {
  auto root = makeRoot();
  // Read through the home widget, which shows that the settings reach the widgets below the root.
  const kit::QfSettings& settings = kit::QfSettings::of(root->home());
  EXPECT_EQ(settings.iconRendering, kit::QfIconRendering::vector);
  EXPECT_TRUE(settings.preferIcons16);
  EXPECT_EQ(settings.scale, 0.98);
  // Stops here on an empty name, since the path built next would then point at the asset folder
  // itself.
  ASSERT_FALSE(settings.logo.isEmpty());
  QSvgRenderer logo(kit::kitAssetDir() + u'/' + settings.logo);
  EXPECT_TRUE(logo.isValid()) << settings.logo.toStdString();
}

TEST_F(AppRootTest, AFailedPreparationOffersARetryThatLeadsToTheLibrary) {
  auto root = makeRoot();
  root->resize(900, 600);
  root->show();
  EXPECT_EQ(record.preparations, 1);
  EXPECT_EQ(root->status(), DesktopAppStatus::preparing);
  EXPECT_NE(qobject_cast<LoadingScreen*>(root->home()), nullptr);

  // Resumed while preparing: the settings are read again, no sync or backup run.
  root->onAppResumed();
  EXPECT_EQ(record.settings.refreshes, 1);
  EXPECT_EQ(record.resumed, 0);

  record.finish(DesktopAppStatus::failed);
  auto* failed = qobject_cast<kit::LibraryFailedPanel*>(root->home());
  ASSERT_NE(failed, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(failed->retryButton()->label(), "Try again");
  // Another language while it shows: the panel is made again in that language.
  AppSettingsState german;
  german.language = l10n::AppLanguages::deutsch;
  record.settings.publish(german);
  // Fetched again because the language change replaced the panel; the earlier pointer must not be
  // used after it.
  failed = qobject_cast<kit::LibraryFailedPanel*>(root->home());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->retryButton()->label(), "Erneut versuchen");
  // The click starts a second preparation and brings the loading screen back before that
  // preparation has ended.
  QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
  EXPECT_EQ(record.preparations, 2);
  EXPECT_NE(qobject_cast<LoadingScreen*>(root->home()), nullptr);

  record.finish(DesktopAppStatus::ready);
  EXPECT_EQ(root->status(), DesktopAppStatus::ready);
  EXPECT_NE(qobject_cast<LibraryWindowPlaceholder*>(root->home()), nullptr);
  // The same call that ran no services during preparation now resumes them once, since they have
  // started.
  root->onAppResumed();
  EXPECT_EQ(record.resumed, 1);
}

TEST_F(AppRootTest, TakesTheStartupSettingsGuardsTheCloseAndLetsGoWhenItGoes) {
  StartupSettings startup;
  startup.gridColumns = GridColumns::five;
  auto root = makeRoot(startup);
  EXPECT_EQ(record.settings.loaded, startup);
  EXPECT_TRUE(guard.installed());
  // The root registers one task with the close guard and takes it back on destruction, where the
  // count returns to 0.
  EXPECT_EQ(guard.taskCount(), 1);

  record.syncedKeys.publish("app_language");
  EXPECT_EQ(record.settings.refreshes, 1);

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
  // The check asks for at least one note, not an exact number.
  QApplication::sendEvent(root.get(), &key);
  EXPECT_GE(record.activity, 1);

  root.reset();
  EXPECT_EQ(guard.taskCount(), 0);
  EXPECT_EQ(record.disposed, 1);
  // The root's subscription ended with it, so this change leaves the refresh count at 1.
  record.syncedKeys.publish("app_language");
  EXPECT_EQ(record.settings.refreshes, 1);
  // A preparation that ends after the root went changes nothing.
  record.finish(DesktopAppStatus::ready);
}

}  // namespace
}  // namespace vellora::shell
