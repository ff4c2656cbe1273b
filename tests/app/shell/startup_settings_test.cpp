/*
 * Checks how the settings needed for the first frame are put together from the stored texts, the
 * preferred languages and the process locale. Stored values win. Without a stored language, the
 * first source that maps to a supported one decides, and that language in turn supplies the
 * default time format and first week day. Reads are guarded in steps, so a failing one costs only
 * its own step's fields and one log line. The tables state each expectation as a difference from a
 * base value.
 */
#include "app/shell/startup_settings.h"

#include "tests/app/library/log_capture.h"
#include "tests/app/shell/settings_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vellora::shell;
using vellora::kit::QfFontFamily;
using vellora::kit::QfThemeMode;
using vellora::kit::QfThemeVariant;
using vellora::kit::QfWeekFirstDay;
using vellora::l10n::AppLanguages;
using vellora::l10n::LocaleId;
using vellora::l10n::TimeFormat;
using vellora::testing::await;
using vellora::testing::LogCapture;
using vellora::testing::SettingsRig;

namespace {

// One start of the app: the file's contents, what the system reports, and the settings that should
// come out. The system locale matters only when no preferred tag maps to a supported language.
struct StartupCase {
  const char* name;
  QJsonObject stored;
  QStringList preferred;  // language tags, most preferred first
  QString systemLocale;
  StartupSettings expected;
};

// The default-constructed settings are the baseline: English with the half time format and a week
// that starts on Sunday. Changing a default member of StartupSettings therefore changes what many
// rows expect.
StartupSettings english() {
  return {};
}

// Takes the base by value, so the change is made to a copy and a shared base such as the one in
// the failure test stays intact from row to row.
StartupSettings with(StartupSettings base, auto change) {
  change(base);
  return base;
}

TEST(StartupSettingsTest, ReadsEveryFieldFromTheFileWithItsDefaults) {
  const StartupCase cases[] = {
      {"empty store, english system", {}, {"en-US"}, "en_US.UTF-8", english()},
      {"empty store, portuguese of brazil",
       {},
       {"pt-BR"},
       "C",
       with(english(),
            [](auto& s) {
              // Brazil changes the language and the time format but keeps Sunday, whereas Portugal
              // below also moves the week to Monday. The region therefore matters, not only the
              // language part of the tag.
              s.language = AppLanguages::brazillianPortuguese;
              s.timeFormat = TimeFormat::full;
            })},
      {"empty store, portuguese of portugal",
       {},
       {"pt-PT"},
       "C",
       with(english(),
            [](auto& s) {
              s.language = AppLanguages::portuguese;
              s.timeFormat = TimeFormat::full;
              s.weekFirstDay = QfWeekFirstDay::monday;
            })},
      {"empty store, japanese",
       {},
       {"ja-JP"},
       "C",
       with(english(),
            [](auto& s) {
              s.language = AppLanguages::japanese;
              s.timeFormat = TimeFormat::full;
            })},
      {"no preferred locale maps: the process locale decides",
       {},
       {"sv-SE"},
       "de_DE@euro",
       with(english(),
            [](auto& s) {
              // Swedish maps to no supported language, so "de_DE@euro" is tried next, and the part
              // after the @ does not keep it from matching German. The formats then follow German
              // too.
              s.language = AppLanguages::deutsch;
              s.timeFormat = TimeFormat::full;
              s.weekFirstDay = QfWeekFirstDay::monday;
            })},
      {"nothing maps: english", {}, {"sv-SE"}, "C", english()},
      {"german system, stored english",
       {{"app_language", "english"}},
       {"de-DE"},
       "de_DE.UTF-8",
       english()},
      {"stored language with its type name, stored formats",
       {{"app_language", "AppLanguages.deutsch"},
        {"time_format", "TimeFormat.half"},
        {"week_first_day", "sunday"}},
       {"en-US"},
       "C",
       with(english(), [](auto& s) { s.language = AppLanguages::deutsch; })},
      {"theme mode after the dot",
       {{"theme_mode", "QfThemeMode.dark"}},
       {"en"},
       "C",
       with(english(), [](auto& s) { s.themeMode = QfThemeMode::dark; })},
      {"theme mode junk", {{"theme_mode", "Dark"}}, {"en"}, "C", english()},
      {"a dark variant as the light one",
       {{"light_theme_variant", "midnight"}, {"dark_theme_variant", "QfThemeVariant.moss"}},
       {"en"},
       "C",
       with(english(),
            [](auto& s) {
              // The light setting accepts a dark variant as stored, without checking that it suits
              // a light theme. The dark one shows that a type name in front is dropped.
              s.lightVariant = QfThemeVariant::midnight;
              s.darkVariant = QfThemeVariant::moss;
            })},
      {"week day with its type name is not recognised",
       {{"week_first_day", "QfWeekFirstDay.monday"}},
       {"en"},
       "C",
       english()},
      {"seven columns", {{"grid_columns", "7"}}, {"en"}, "C", english()},
      {"columns not a number", {{"grid_columns", "x"}}, {"en"}, "C", english()},
      {"five columns, font, home view",
       {{"grid_columns", "5"}, {"font_family", "QfFontFamily.manrope"}, {"home_view", "calendar"}},
       {"en"},
       "C",
       with(english(),
            [](auto& s) {
              // Three independent keys in one row: none of them affects another, and everything
              // not stored stays at the baseline.
              s.gridColumns = GridColumns::five;
              s.fontFamily = QfFontFamily::manrope;
              s.homeView = HomeView::calendar;
            })},
      {"home view with its type name is not recognised",
       {{"home_view", "HomeView.calendar"}},
       {"en"},
       "C",
       english()},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsRig rig(c.stored);
    auto settings = rig.repository();
    LogCapture log;
    const StartupSettings got = await(
        readStartupSettings(*settings, LocaleId::fromLanguageTags(c.preferred), c.systemLocale));
    EXPECT_EQ(got, c.expected);
    // An unrecognised text is not an error. The rows with junk values must fall back silently, and
    // only a read that throws may be logged.
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
  }
}

TEST(StartupSettingsTest, AFailingReadFallsBackAloneWithOneLogLine) {
  // The key whose read is made to throw, the single line that must be logged, and the settings
  // that remain.
  struct FailureCase {
    QString key;
    QString logLine;
    StartupSettings expected;
  };
  // Every key holds a non-default value, so each row shows which fields fell back.
  const QJsonObject stored = {{"theme_mode", "dark"},          {"light_theme_variant", "sage"},
                              {"dark_theme_variant", "abyss"}, {"app_language", "japanese"},
                              {"time_format", "half"},         {"week_first_day", "monday"},
                              {"grid_columns", "3"},           {"font_family", "ibmPlexSans"},
                              {"home_view", "calendar"}};
  // The values are positional, in the order of the struct's members. The two variants have the
  // same type, so swapping them would compile and only show up as failing rows.
  const StartupSettings all{
      QfThemeMode::dark,      QfThemeVariant::sage,      QfThemeVariant::abyss,
      AppLanguages::japanese, TimeFormat::half,          QfWeekFirstDay::monday,
      GridColumns::three,     QfFontFamily::ibmPlexSans, HomeView::calendar};
  const FailureCase cases[] = {
      {"theme_mode", "main: falha ao ler o tema: StoreFailure",
       with(all, [](auto& s) { s.themeMode = QfThemeMode::system; })},
      {"light_theme_variant", "main: falha ao ler as variantes do tema: StoreFailure",
       with(all,
            [](auto& s) {
              // The variants share one step and the light one is read first. If it throws, the
              // dark one is lost as well, although "abyss" is stored. When the dark read fails in
              // the next row, the light "sage" has already been taken and stays.
              s.lightVariant = QfThemeVariant::standard;
              s.darkVariant = QfThemeVariant::standard;
            })},
      {"dark_theme_variant", "main: falha ao ler as variantes do tema: StoreFailure",
       with(all, [](auto& s) { s.darkVariant = QfThemeVariant::standard; })},
      // The system's language stands, and the formats still read as stored.
      {"app_language", "main: falha ao ler o idioma: StoreFailure",
       with(all, [](auto& s) { s.language = AppLanguages::french; })},
      // Both formats keep the defaults of japanese.
      {"time_format", "main: falha ao ler os formatos: StoreFailure",
       with(all,
            [](auto& s) {
              // The time format is read before the week day in the same step, so its failure also
              // gives up the stored Monday. The values left are those of the stored Japanese, not
              // of the French system passed in below.
              s.timeFormat = TimeFormat::full;
              s.weekFirstDay = QfWeekFirstDay::sunday;
            })},
      {"week_first_day", "main: falha ao ler os formatos: StoreFailure",
       with(all, [](auto& s) { s.weekFirstDay = QfWeekFirstDay::sunday; })},
      {"grid_columns", "main: falha ao ler as colunas da grade: StoreFailure",
       with(all, [](auto& s) { s.gridColumns = GridColumns::four; })},
      {"font_family", "main: falha ao ler a fonte: StoreFailure",
       with(all, [](auto& s) { s.fontFamily = QfFontFamily::notoSans; })},
      {"home_view", "main: falha ao ler a tela inicial: StoreFailure",
       with(all, [](auto& s) { s.homeView = HomeView::timeline; })},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    SettingsRig rig(stored);
    auto settings = rig.repository();
    // Has to be set before the settings are read. The override then throws for this key alone, and
    // the other keys are read from the real file.
    settings->failingReads = {c.key};
    LogCapture log;
    const StartupSettings got =
        await(readStartupSettings(*settings, LocaleId::fromLanguageTags({"fr-FR"}), "C"));
    EXPECT_EQ(got, c.expected);
    // Comparing the whole list shows that the failing step logs once and that the other steps log
    // nothing.
    EXPECT_EQ(log.lines, QStringList{c.logLine});
  }
}

// Unlike the test above, every read fails here, so all steps must fall back independently and the
// call must still return.
TEST(StartupSettingsTest, AnUnreadableFileStillGivesTheDefaults) {
  SettingsRig rig;
  QFile::remove(rig.path());
  // The rig's constructor has already written a file at this path. It has to be removed first,
  // because a folder cannot be made where a file exists.
  ASSERT_TRUE(QDir().mkpath(rig.path()));  // a folder where the file should be
  auto settings = rig.repository();
  LogCapture log;
  const StartupSettings got =
      await(readStartupSettings(*settings, LocaleId::fromLanguageTags({"en-US"}), "C"));
  EXPECT_EQ(got, english());
  // Nine keys give seven lines: the two theme variants share a step, and so do the time format and
  // the week day.
  EXPECT_EQ(log.lines.size(), 7);  // one per guarded step
}

}  // namespace
