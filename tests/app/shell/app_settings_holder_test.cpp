/*
 * Checks how AppSettingsHolder turns stored preferences and events into published states, and what
 * it does when a read or write fails. SettingsRig supplies the stored values, and HolderRig puts a
 * holder over them and collects the states it emits. Events are handled asynchronously, so a test
 * adds one and then spins until a state, a log line or an announcement appears before it asserts.
 * Stored values, failing keys and the clock must be in place before the event that depends on them
 * is added.
 */
#include "app/shell/app_settings_holder.h"

#include "tests/app/library/log_capture.h"
#include "tests/app/shell/settings_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::shell;
using vellora::core::ManualClock;
using vellora::core::Subscription;
using vellora::kit::QfFontFamily;
using vellora::kit::QfThemeMode;
using vellora::kit::QfThemeVariant;
using vellora::kit::QfWeekFirstDay;
using vellora::kit::ToolkitThemeMode;
using vellora::l10n::AppLanguages;
using vellora::l10n::TimeFormat;
using vellora::testing::LogCapture;
using vellora::testing::SettingsRig;
using vellora::testing::spinUntil;

namespace {

// The date is fixed and only the time of day varies, so results do not depend on when the tests
// run.
ManualClock clockAt(int hour, int minute) {
  return ManualClock(QDateTime(QDate(2026, 3, 2), QTime(hour, minute)));
}

// A holder over the rig's file that records every state it publishes.
struct HolderRig {
  explicit HolderRig(SettingsRig& rig, const ManualClock& clock, QSet<QString> failingReads = {},
                     QSet<QString> failingWrites = {}) {
    auto repository = rig.repository();
    repository->failingReads = std::move(failingReads);
    repository->failingWrites = std::move(failingWrites);
    // The raw pointer is taken before the move below, which leaves the local empty. It lets a test
    // change the failing keys while the holder owns the repository, and is valid only as long as
    // the holder lives.
    this->repository = repository.get();
    holder = std::make_unique<AppSettingsHolder>(std::move(repository), clock);
    // The callback captures this, so a HolderRig must stay where it was built. The state held at
    // construction is not recorded: published counts later emissions only.
    subscription = holder->states().listen([this](const AppSettingsState& s) { published << s; });
  }

  // Asks for a refresh and waits for the state it publishes.
  void refreshAndWait() {
    // The size is taken before the event is added, so a quick publish is not missed. Use this only
    // where the refresh changes something: one that reads nothing new publishes nothing and the
    // wait fails. A failed ASSERT leaves this method but not the calling test.
    const qsizetype before = published.size();
    holder->add(AppSettingsRefreshRequested{});
    ASSERT_TRUE(spinUntil([&] { return published.size() > before; }));
  }

  vellora::testing::FlakySettingsRepository* repository = nullptr;  // owned by the holder
  std::unique_ptr<AppSettingsHolder> holder;
  QList<AppSettingsState> published;
  // Declared last so that it is destroyed first, ending the callback before published and the
  // holder go away.
  Subscription subscription;
};

TEST(AppSettingsHolderTest, StartupSettingsPublishTheFormatsAtOnceThenEverything) {
  SettingsRig rig({{"theme_mode", "dark"},
                   {"dark_theme_variant", "wine"},
                   {"time_format", "full"},
                   {"cloud_badges", "true"},
                   {"album_bar_actions", R"(["addItems","share"])"},
                   {"timeline_order", "oldestFirst"}});
  const ManualClock clock = clockAt(12, 0);
  HolderRig h(rig, clock);
  StartupSettings startup;
  startup.language = AppLanguages::deutsch;  // the store holds no language: this one stands
  startup.weekFirstDay = QfWeekFirstDay::monday;
  startup.gridColumns = GridColumns::five;
  startup.homeView = HomeView::calendar;
  h.holder->add(StartupSettingsLoaded{startup});
  ASSERT_TRUE(spinUntil([&] { return h.published.size() == 2; }));

  // The first state comes ahead of the stored values: it has the half-day format although the
  // store says "full", and five columns and the calendar from the event. Language is left unset
  // here, so the startup language is checked only in the second state.
  AppSettingsState first;
  first.timeFormat = TimeFormat::half;
  first.weekFirstDay = QfWeekFirstDay::monday;
  first.gridColumns = GridColumns::five;
  first.homeView = HomeView::calendar;
  EXPECT_EQ(h.published[0], first);

  const AppSettingsState& loaded = h.published[1];
  EXPECT_EQ(loaded.status, AppStateStatus::loaded);
  EXPECT_EQ(loaded.themeMode, QfThemeMode::dark);
  EXPECT_EQ(loaded.effectiveThemeMode, ToolkitThemeMode::dark);
  EXPECT_EQ(loaded.lightThemeVariant, QfThemeVariant::standard);
  EXPECT_EQ(loaded.darkThemeVariant, QfThemeVariant::wine);
  EXPECT_EQ(loaded.language, AppLanguages::deutsch);
  EXPECT_EQ(loaded.timeFormat, TimeFormat::full);
  // Not stored: the language's default, not the event's.
  EXPECT_EQ(loaded.weekFirstDay, QfWeekFirstDay::monday);
  // Stored values win over the event; absent ones read as the key's default.
  EXPECT_EQ(loaded.gridColumns, GridColumns::four);
  EXPECT_EQ(loaded.homeView, HomeView::timeline);
  // No font is stored, so the read gives the key's default.
  EXPECT_EQ(loaded.fontFamily, QfFontFamily::notoSans);
  EXPECT_EQ(loaded.timelineOrder, TimelineOrder::oldestFirst);
  EXPECT_TRUE(loaded.cloudBadges);
  EXPECT_EQ(loaded.albumBar.actions, (QStringList{"addItems", "share"}));
  EXPECT_EQ(loaded.accountBar, BarCustomization::accountBarDefault());
}

TEST(AppSettingsHolderTest, MissingTimeFormatFollowsTheLanguage) {
  for (const auto& [language, expected] :
       {std::pair{"english", TimeFormat::half}, std::pair{"deutsch", TimeFormat::full}}) {
    SCOPED_TRACE(language);
    // A new store for each language, holding no time format, so the expected format can come only
    // from the language.
    SettingsRig rig({{"app_language", language}});
    const ManualClock clock = clockAt(12, 0);
    HolderRig h(rig, clock);
    h.refreshAndWait();
    EXPECT_EQ(h.holder->state().timeFormat, expected);
  }
}

TEST(AppSettingsHolderTest, ScheduledModeTurnsLightAtEight) {
  // Light covers 08:00 up to but not including 18:00. Each edge is tested from both sides: 07:59
  // is dark and 08:00 light, 17:59 is light and 18:00 dark.
  for (const auto& [hour, minute, expected] :
       {std::tuple{7, 59, ToolkitThemeMode::dark}, std::tuple{8, 0, ToolkitThemeMode::light},
        std::tuple{17, 59, ToolkitThemeMode::light}, std::tuple{18, 0, ToolkitThemeMode::dark}}) {
    SCOPED_TRACE(QStringLiteral("%1:%2").arg(hour).arg(minute).toStdString());
    // The mode is stored here with its type name in front, while other tests store a bare "dark";
    // both forms must be read.
    SettingsRig rig({{"theme_mode", "QfThemeMode.scheduled"}});
    const ManualClock clock = clockAt(hour, minute);
    HolderRig h(rig, clock);
    h.refreshAndWait();
    EXPECT_EQ(h.holder->state().effectiveThemeMode, expected);
  }
}

TEST(AppSettingsHolderTest, ARefreshWhoseFontReadFailsKeepsTheFontAndStillLoads) {
  SettingsRig rig({{"font_family", "manrope"}, {"theme_mode", "light"}});
  const ManualClock clock = clockAt(12, 0);
  HolderRig h(rig, clock);
  h.refreshAndWait();
  ASSERT_EQ(h.holder->state().fontFamily, QfFontFamily::manrope);

  // Written straight to the repository, past the holder, so that the next refresh has a new value
  // to publish; without it refreshAndWait would time out.
  vellora::testing::await(h.repository->setThemeMode(QfThemeMode::dark));
  // Made to fail only after manrope was loaded once, so keeping the held font can be told apart
  // from falling back to the default.
  h.repository->failingReads = {"font_family"};
  LogCapture log;
  h.refreshAndWait();
  const AppSettingsState& state = h.holder->state();
  EXPECT_EQ(state.status, AppStateStatus::loaded);
  EXPECT_EQ(state.themeMode, QfThemeMode::dark);
  EXPECT_EQ(state.fontFamily, QfFontFamily::manrope);
  EXPECT_EQ(log.lines, QStringList{"app_bloc: falha ao ler uma preferência: StoreFailure"});
}

TEST(AppSettingsHolderTest, ABarListWithANonTextElementKeepsTheHeldBar) {
  // One number spoils the whole list: "sync" is not salvaged, and the bar stays at the default
  // held so far. The badges key shows that the other reads still count.
  SettingsRig rig({{"account_bar_menu_order", R"(["sync",7])"}, {"cloud_badges", "true"}});
  const ManualClock clock = clockAt(12, 0);
  HolderRig h(rig, clock);
  LogCapture log;
  h.refreshAndWait();
  EXPECT_EQ(h.holder->state().accountBar, BarCustomization::accountBarDefault());
  EXPECT_TRUE(h.holder->state().cloudBadges);
  EXPECT_EQ(log.lines, QStringList{"app_bloc: falha ao ler uma preferência: TextListException"});
}

TEST(AppSettingsHolderTest, AFailedTimelineOrderWriteKeepsTheChosenOrder) {
  SettingsRig rig;
  const ManualClock clock = clockAt(12, 0);
  HolderRig h(rig, clock);
  h.repository->failingWrites = {"timeline_order"};
  LogCapture log;
  h.holder->add(TimelineOrderChanged{TimelineOrder::oldestFirst});
  // The log line is the sign that the write was tried and failed; by then the state already has
  // the new order and is not rolled back.
  ASSERT_TRUE(spinUntil([&] { return !log.lines.isEmpty(); }));
  EXPECT_EQ(h.holder->state().timelineOrder, TimelineOrder::oldestFirst);
  EXPECT_EQ(log.lines, QStringList{"app_bloc: falha ao gravar uma preferência: StoreFailure"});
  // Nothing is announced for a key that did not reach the store.
  EXPECT_TRUE(rig.adapter.announced.isEmpty());
}

TEST(AppSettingsHolderTest, ATimelineOrderIsPublishedWrittenAndAnnounced) {
  SettingsRig rig;
  const ManualClock clock = clockAt(12, 0);
  HolderRig h(rig, clock);
  h.holder->add(TimelineOrderChanged{TimelineOrder::oldestFirst});
  // Waiting for the announcement is enough for the checks below: by then the state has been
  // published and the file written.
  ASSERT_TRUE(spinUntil([&] { return !rig.adapter.announced.isEmpty(); }));
  EXPECT_EQ(h.published.size(), 1);
  EXPECT_EQ(rig.fileContents().value("timeline_order").toString(), "oldestFirst");
  EXPECT_EQ(rig.adapter.announced, QStringList{"timeline_order"});
}

TEST(AppSettingsHolderTest, ARefreshThatReadsNothingNewPublishesNothing) {
  SettingsRig rig({{"theme_mode", "dark"}, {"home_bar_actions", R"(["albums"])"}});
  const ManualClock clock = clockAt(12, 0);
  HolderRig h(rig, clock);
  h.refreshAndWait();
  ASSERT_EQ(h.published.size(), 1);
  // Events run in order: once the order below is published, the refresh before it has ended.
  h.holder->add(AppSettingsRefreshRequested{});
  h.holder->add(TimelineOrderChanged{TimelineOrder::oldestFirst});
  // The expected count is 1 from the first refresh, 0 from the second and 1 from the order change.
  ASSERT_TRUE(spinUntil([&] { return h.published.size() == 2; }));
  // The wait above stops as soon as two states exist, so this pause gives a surplus one time to
  // show up. Had the second refresh published, published[1] would not have the new order either.
  vellora::testing::spin(50);
  EXPECT_EQ(h.published.size(), 2);
  EXPECT_EQ(h.published[1].timelineOrder, TimelineOrder::oldestFirst);
}

}  // namespace
