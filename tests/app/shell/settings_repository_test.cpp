/*
 * Pins what the settings store makes of the texts in a preferences file: how typed getters read
 * them, what setters write, and which writes are announced for syncing. Most tests are tables
 * whose rows each get a new SettingsRig, which writes the seed JSON to a temporary file before a
 * repository is opened over it. A setter's call goes through the repository's write to the file,
 * and a changed text of a synced key then reaches the rig's recording adapter. The last test
 * leaves the repository out and drives the hook and the real adapter directly.
 */
#include "app/shell/settings_repository.h"

#include "app/sync/settings_sync_adapter.h"
#include "tests/app/shell/settings_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <functional>

using namespace vellora::shell;
using vellora::kit::QfFontFamily;
using vellora::kit::QfThemeMode;
using vellora::kit::QfThemeVariant;
using vellora::kit::QfWeekFirstDay;
using vellora::l10n::AppLanguages;
using vellora::l10n::TimeFormat;
using vellora::testing::await;
using vellora::testing::SettingsRig;
using vellora::testing::StoreFailure;

namespace {

// Absent and unrecognised texts are separate outcomes, and they differ by key. An absent theme
// mode gives no value, while junk gives system. "QfThemeMode.Dark" is junk because the part after
// the dot is compared with its case, whereas "a.b.scheduled" reads because only the part after the
// last dot counts.
TEST(SettingsRepositoryTest, KeyTableReadsAbsentAndUnrecognisedTexts) {
  struct Case {
    const char* name;
    QJsonObject stored;
    // Takes the base type, so each row's generic lambda sees a plain SettingsRepository. Reads
    // still pass through the rig's override, which throws for no key here because its failing set
    // is empty.
    std::function<void(SettingsRepository&)> check;
  };
  const Case cases[] = {
      {"absent theme mode has no value",
       {},
       [](auto& s) { EXPECT_EQ(await(s.themeMode()), std::nullopt); }},
      {"junk theme mode is system",
       {{"theme_mode", "QfThemeMode.Dark"}},
       [](auto& s) { EXPECT_EQ(await(s.themeMode()), QfThemeMode::system); }},
      {"scheduled with a prefix",
       {{"theme_mode", "a.b.scheduled"}},
       [](auto& s) { EXPECT_EQ(await(s.themeMode()), QfThemeMode::scheduled); }},
      {"unknown variant is standard",
       {{"dark_theme_variant", "neon"}},
       [](auto& s) { EXPECT_EQ(await(s.darkThemeVariant()), QfThemeVariant::standard); }},
      {"unknown language, time format and week day have no value",
       {{"app_language", "klingon"}, {"time_format", "quarter"}, {"week_first_day", "Monday"}},
       [](auto& s) {
         // These three keys have no fallback of their own: an unknown text looks the same to the
         // caller as an absent one, so the caller has to supply the default. "Monday" fails on its
         // capital letter.
         EXPECT_EQ(await(s.appLanguage()), std::nullopt);
         EXPECT_EQ(await(s.timeFormat()), std::nullopt);
         EXPECT_EQ(await(s.weekFirstDay()), std::nullopt);
       }},
      {"language by its stored name",
       {{"app_language", "brazillianPortuguese"}},
       [](auto& s) { EXPECT_EQ(await(s.appLanguage()), AppLanguages::brazillianPortuguese); }},
      {"week day with its type name has no value, font with it reads",
       {{"week_first_day", "QfWeekFirstDay.monday"}, {"font_family", "QfFontFamily.manrope"}},
       [](auto& s) {
         // The two keys follow different rules: the week day must be the bare member name, while
         // the font family also accepts the type name in front. Sharing one parser between them
         // would break one of these checks.
         EXPECT_EQ(await(s.weekFirstDay()), std::nullopt);
         EXPECT_EQ(await(s.fontFamily()), QfFontFamily::manrope);
       }},
      {"six columns is four, five is five",
       {{"grid_columns", "6"}},
       [](auto& s) { EXPECT_EQ(await(s.gridColumns()), GridColumns::four); }},
      {"five columns",
       {{"grid_columns", "5"}},
       [](auto& s) { EXPECT_EQ(await(s.gridColumns()), GridColumns::five); }},
      {"a stored number reads as its text",
       {{"grid_columns", 3}},
       [](auto& s) { EXPECT_EQ(await(s.gridColumns()), GridColumns::three); }},
      {"timeline order is exact",
       {{"timeline_order", "TimelineOrder.oldestFirst"}},
       [](auto& s) { EXPECT_EQ(await(s.timelineOrder()), TimelineOrder::newestFirst); }},
      {"oldest first",
       {{"timeline_order", "oldestFirst"}},
       [](auto& s) { EXPECT_EQ(await(s.timelineOrder()), TimelineOrder::oldestFirst); }},
      {"badges only for true",
       {{"cloud_badges", "True"}},
       [](auto& s) { EXPECT_FALSE(await(s.cloudBadges())); }},
      {"older top bar key hides the app bar when the new one is absent",
       {{"top_bar_behavior", "scrolls"}, {"scrolling_hide_floating_buttons", "true"}},
       [](auto& s) {
         // The parentheses around the braced value are needed because the preprocessor would
         // otherwise split the macro's arguments at the comma inside the braces.
         EXPECT_EQ(await(s.scrollingBehavior()), (ScrollingBehavior{true, true}));
       }},
      {"the new key wins over the older one",
       {{"top_bar_behavior", "scrolls"}, {"scrolling_hide_app_bar", "false"}},
       [](auto& s) {
         // A stored "false" counts as present, so the older key's "scrolls" is not consulted. The
         // floating buttons key is absent here and reads as false.
         EXPECT_EQ(await(s.scrollingBehavior()), (ScrollingBehavior{false, false}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each row means a new temporary folder, so no text stored by one row can be
    // seen by the next.
    SettingsRig rig(c.stored);
    auto settings = rig.repository();
    c.check(*settings);
  }
}

// Bar lists are stored as JSON text inside a string value, so a row can hold a missing key, an
// empty list, text that is not JSON, or JSON of the wrong shape. A missing key gives the default
// and "[]" gives a list that is really empty.
TEST(SettingsRepositoryTest, BarsReadTheirListsAndFlags) {
  const QStringList albumDefault{"addItems"};
  struct Case {
    const char* name;
    QJsonObject stored;
    std::function<void(SettingsRepository&)> check;
  };
  const Case cases[] = {
      {"album actions absent read as the default",
       {},
       [&](auto& s) { EXPECT_EQ(await(s.albumBar()), BarCustomization::albumBarDefault()); }},
      {"an empty array is an empty list, not the default",
       {{"album_bar_actions", "[]"}},
       [](auto& s) { EXPECT_EQ(await(s.albumBar()).actions, QStringList()); }},
      {"home bar drops unknown names and repeats",
       {{"home_bar_actions", R"(["filter","albums","filter","search"])"}},
       [](auto& s) {
         // "search" names no member and the second "filter" is a repeat, so both go. What is left
         // keeps its stored order, filter before albums, and not the order of declaration.
         EXPECT_EQ(await(s.homeBarActions()),
                   (QList<HomeBarAction>{HomeBarAction::filter, HomeBarAction::albums}));
       }},
      {"home bar absent is all three",
       {},
       [](auto& s) {
         EXPECT_EQ(await(s.homeBarActions()),
                   (QList<HomeBarAction>{HomeBarAction::timeline, HomeBarAction::albums,
                                         HomeBarAction::filter}));
       }},
      {"home bar names are exact",
       {{"home_bar_actions", R"(["HomeBarAction.albums","Albums"])"}},
       [](auto& s) { EXPECT_EQ(await(s.homeBarActions()), QList<HomeBarAction>()); }},
      {"hidden not JSON, or an object, reads as empty",
       {{"account_bar_hidden", "sync,"}, {"album_bar_hidden", R"({"a":"b"})"}},
       [](auto& s) {
         // Text that does not parse and JSON that is not an array are both tolerated as an empty
         // list. An array holding a number is treated differently: the last row expects that read
         // to throw.
         EXPECT_EQ(await(s.accountBar()).hidden, QStringList());
         EXPECT_EQ(await(s.albumBar()).hidden, QStringList());
       }},
      {"keep in menu only for true",
       {{"album_bar_keep_in_menu", "True"}, {"account_bar_keep_in_menu", "true"}},
       [](auto& s) {
         // The comparison is with the exact text "true", so "True" reads as false and does not
         // fail.
         EXPECT_FALSE(await(s.albumBar()).keepInMenu);
         EXPECT_TRUE(await(s.accountBar()).keepInMenu);
       }},
      {"every field of a bar",
       {{"account_bar_actions", R"(["sync","share"])"},
        {"account_bar_hidden", R"(["share"])"},
        {"account_bar_menu_order", R"(["share","sync"])"}},
       [](auto& s) {
         // The braces fill the actions, the hidden names, the keep-in-menu flag and the menu
         // order, in that sequence. The flag is false because the row stores no text for it.
         EXPECT_EQ(await(s.accountBar()),
                   (BarCustomization{{"sync", "share"}, {"share"}, false, {"share", "sync"}}));
       }},
      {"a list with a non-text element fails the read",
       {{"album_bar_menu_order", R"(["a",3])"}},
       [](auto& s) { EXPECT_THROW(await(s.albumBar()), TextListException); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsRig rig(c.stored);
    auto settings = rig.repository();
    c.check(*settings);
  }
}

// The announcement depends on comparing the new text with the stored one, not on the setter being
// called. Without that comparison, setting the same value again would give the sync side work for
// nothing.
TEST(SettingsRepositoryTest, SyncedWritesAreAnnouncedOnlyWhenTheTextChanged) {
  struct Case {
    const char* name;
    QJsonObject stored;
    std::function<void(SettingsRepository&)> writes;
    // The exact keys in the exact order. Comparing whole lists catches an extra or repeated
    // announcement as well as a missing one.
    QStringList announced;
  };
  const Case cases[] = {
      {"same theme twice, absent before",
       {},
       [](auto& s) {
         // The first call turns an absent text into "dark" and is announced. The second finds
         // "dark" already stored, so the expected list holds the key once.
         await(s.setThemeMode(QfThemeMode::dark));
         await(s.setThemeMode(QfThemeMode::dark));
       },
       {"theme_mode"}},
      {"already stored",
       {{"theme_mode", "dark"}},
       [](auto& s) { await(s.setThemeMode(QfThemeMode::dark)); },
       {}},
      {"each writer its key",
       {},
       [](auto& s) {
         // The file starts empty, so every one of these eight writes changes its text and has to
         // be announced. Each is awaited before the next, which makes the expected order the order
         // of the calls.
         await(s.setLightThemeVariant(QfThemeVariant::sage));
         await(s.setDarkThemeVariant(QfThemeVariant::abyss));
         await(s.setFontFamily(QfFontFamily::manrope));
         await(s.setAppLanguage(AppLanguages::deutsch));
         await(s.setTimeFormat(TimeFormat::full));
         await(s.setWeekFirstDay(QfWeekFirstDay::monday));
         await(s.setTimelineOrder(TimelineOrder::oldestFirst));
         await(s.setCloudBadges(true));
       },
       {"light_theme_variant", "dark_theme_variant", "font_family", "app_language", "time_format",
        "week_first_day", "timeline_order", "cloud_badges"}},
      {"a key that does not follow the account",
       {},
       [](auto& s) { await(s.setString("desktop_section", "timeline")); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsRig rig(c.stored);
    auto settings = rig.repository();
    c.writes(*settings);
    // The last row changes the file too, but desktop_section is not a synced key, so its list
    // stays empty.
    EXPECT_EQ(rig.adapter.announced, c.announced);
  }
}

// Looks at the raw JSON and not only at the getters, since a writer and a reader that were wrong
// in the same way would still agree with each other. The texts are bare member names without a
// type prefix, and flags are stored as the strings "true" and "false", not as JSON booleans.
TEST(SettingsRepositoryTest, WritersStoreMemberNamesInTheFile) {
  SettingsRig rig;
  auto settings = rig.repository();
  await(settings->setAppLanguage(AppLanguages::brazillianPortuguese));
  await(settings->setCloudBadges(false));
  await(settings->setTimelineOrder(TimelineOrder::oldestFirst));
  // Opens the file again from disk, so this relies on an awaited setter having finished its write.
  const QJsonObject file = rig.fileContents();
  EXPECT_EQ(file.value("app_language").toString(), "brazillianPortuguese");
  EXPECT_EQ(file.value("cloud_badges").toString(), "false");
  EXPECT_EQ(file.value("timeline_order").toString(), "oldestFirst");
  // A later start reads them back.
  EXPECT_EQ(await(rig.repository()->appLanguage()), AppLanguages::brazillianPortuguese);
}

TEST(SettingsRepositoryTest, AFailingWriteReachesTheCallerAndIsNotAnnounced) {
  SettingsRig rig;
  auto settings = rig.repository();
  // Has to be set before the write. The override checks this set first and throws without calling
  // the real write, so the file is never touched for this key.
  settings->failingWrites = {"theme_mode"};
  // The exception crosses the setter's coroutine and is rethrown by await, so a caller that awaits
  // the setter sees the store's own error type.
  EXPECT_THROW(await(settings->setThemeMode(QfThemeMode::light)), StoreFailure);
  EXPECT_TRUE(rig.adapter.announced.isEmpty());
  EXPECT_FALSE(rig.fileContents().contains("theme_mode"));
}

TEST(SettingsRepositoryTest, BeforeTheEngineAttachesSyncedKeysWaitAndNothingIsAnnounced) {
  SettingsRig rig;
  PreferenceStore store(std::make_shared<PreferencesFile>(rig.path()));
  vellora::sync::SettingsSyncAdapter adapter(store);
  int changes = 0;
  // Listens before the first key is written, so a change published at any point in the test would
  // be counted.
  auto subscription = adapter.keyChanges().listen([&](const QString&) { ++changes; });
  SyncedSettingsHook hook(adapter);
  await(hook.keyWritten("font_family"));
  await(hook.keyWritten("desktop_tile_size"));
  await(hook.keyWritten("theme_mode"));
  await(hook.keyWritten("font_family"));
  // Four writes leave two pending keys: desktop_tile_size is not synced, and the second
  // font_family adds no further entry.
  EXPECT_EQ(adapter.pendingKeys(), (QStringList{"font_family", "theme_mode"}));
  EXPECT_EQ(changes, 0);
  // Pins the size of the synced set, so adding or removing a synced key means changing this number
  // as well.
  EXPECT_EQ(syncedSettingKeys().size(), 22);
}

}  // namespace
