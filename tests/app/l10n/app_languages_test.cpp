/*
 * Covers the way the app settles on its language. Texts from the system, either POSIX locale names
 * or language tags, are mapped to an AppLanguages member or to nothing, and the tests check both
 * routes along with the names and locales of the members. The last test runs the whole resolution
 * as a coroutine with a fake setting: a stored choice comes first, then the preferred list, then
 * the system's locale name, and English when none of them gives a language.
 */
#include "app/l10n/app_languages.h"

#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vellora::l10n;
using vellora::core::enumFromText;
using vellora::core::enumName;
using vellora::core::enumText;
using vellora::core::enumValues;

namespace {

using Maybe = std::optional<AppLanguages>;

// Test printers, so failures name the member instead of showing bytes.
std::string show(const Maybe& language) {
  // An empty optional prints as "nothing", so a test can also compare directly with that word.
  return language ? enumText(*language).toStdString() : std::string("nothing");
}

// Shared by the POSIX and the language tag tables; an empty expected means that the text maps to
// no language.
struct PosixCase {
  const char* text;
  Maybe expected;
};

TEST(AppLanguagesTest, SystemLocaleTexts) {
  // Codeset and modifier are cut off, each with or without the other: de@euro has no codeset and
  // pt_PT.UTF-8@euro has both. Case and the choice of - or _ don't matter. The region counts for
  // Portuguese, where BR picks its own member and a bare pt the general one. A text without a
  // language part, such as _BR, gives nothing.
  const PosixCase cases[] = {
      {"pt_BR.UTF-8", AppLanguages::brazillianPortuguese},
      {"pt_br", AppLanguages::brazillianPortuguese},
      {"pt-PT", AppLanguages::portuguese},
      {"pt", AppLanguages::portuguese},
      {"pt_PT.UTF-8@euro", AppLanguages::portuguese},
      {"de_DE@euro", AppLanguages::deutsch},
      {"de@euro", AppLanguages::deutsch},
      {"EN_us", AppLanguages::english},
      {"eo", AppLanguages::esperanto},
      {"eo_001.UTF-8", AppLanguages::esperanto},
      {"uk_UA.KOI8-U", AppLanguages::ukrainian},
      {"ja_JP.eucJP", AppLanguages::japanese},
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {"zh_CN", std::nullopt},
      {"_BR", std::nullopt},
      {".UTF-8", std::nullopt},
      {"", std::nullopt},
  };
  for (const PosixCase& c : cases) {
    // Both sides go through show so that a failure prints names; the raw text is added to tell the
    // rows apart.
    EXPECT_EQ(show(appLanguagesFromPosixLocale(QString::fromUtf8(c.text))), show(c.expected))
        << c.text;
  }
}

TEST(AppLanguagesTest, LanguageTagsThroughTheLocaleParser) {
  // Script, variants and extensions don't change the result: pt-Latn-BR is still Brazilian, and
  // en-US-u-ca-gregory is English. Every other region of Portuguese, such as AO, falls to the
  // general member. iw is valid but stands for Hebrew, which has no member.
  const PosixCase cases[] = {
      {"pt-Latn-BR", AppLanguages::brazillianPortuguese},
      {"pt-BR", AppLanguages::brazillianPortuguese},
      {"pt_BR", AppLanguages::brazillianPortuguese},
      {"pt-PT", AppLanguages::portuguese},
      {"pt-AO", AppLanguages::portuguese},
      {"en-US-u-ca-gregory", AppLanguages::english},
      {"fr-CA", AppLanguages::french},
      {"de-CH-1996", AppLanguages::deutsch},
      {"deu-AT", AppLanguages::deutsch},  // a three-letter code reads as its current one
      {"eo-001", AppLanguages::esperanto},
      {"uk-Cyrl-UA", AppLanguages::ukrainian},
      {"NL-be", AppLanguages::dutch},
      {"zh-Hant-TW", std::nullopt},
      {"sv-SE", std::nullopt},
      {"iw-IL", std::nullopt},
      {"x-private", std::nullopt},
      {"und", std::nullopt},
      {"C", std::nullopt},
      {"", std::nullopt},
  };
  for (const PosixCase& c : cases) {
    const auto locale = LocaleId::fromLanguageTag(QString::fromUtf8(c.text));
    // Two ways lead to nothing: the tag doesn't parse, or it parses to a language that the app
    // doesn't have. The table doesn't tell them apart.
    const Maybe got = locale ? appLanguagesFromLocale(*locale) : std::nullopt;
    EXPECT_EQ(show(got), show(c.expected)) << c.text;
  }
}

TEST(AppLanguagesTest, LocaleParserKeepsScriptAndCountry) {
  const auto locale = LocaleId::fromLanguageTag(u"pt-Latn-BR");
  ASSERT_TRUE(locale);
  // Parts are stored without separators and in the order language, script, country; toString joins
  // them with underscores whatever the tag used.
  EXPECT_EQ(*locale, (LocaleId{"pt", "Latn", "BR"}));
  EXPECT_EQ(locale->toString(), "pt_Latn_BR");
  // The parser replaces retired codes with current ones, so the mapping only needs to know the
  // current code.
  EXPECT_EQ(LocaleId::fromLanguageTag(u"iw")->language, "he");
}

TEST(AppLanguagesTest, FromLocaleIgnoresCase) {
  // A LocaleId built by hand skips the parser, which would have normalised the case, so the
  // mapping has to ignore case by itself.
  EXPECT_EQ(show(appLanguagesFromLocale(LocaleId{"PT", "", "br"})),
            show(AppLanguages::brazillianPortuguese));
  EXPECT_EQ(show(appLanguagesFromLocale(LocaleId{"Ja", "", ""})), show(AppLanguages::japanese));
}

TEST(AppLanguagesTest, FirstSupportedTakesTheFirstLocaleThatMaps) {
  // zh-CN maps to nothing and is passed over, fr-CA maps by its language, and en-US is never
  // needed. The user's order decides, not the order of the enum.
  const auto list = LocaleId::fromLanguageTags({"zh-CN", "fr-CA", "en-US"});
  EXPECT_EQ(show(appLanguagesFirstSupported(list)), show(AppLanguages::french));
  EXPECT_EQ(show(appLanguagesFirstSupported(LocaleId::fromLanguageTags({"zh-CN"}))), "nothing");
  // An empty list gives nothing and no default; English as a last resort is left to
  // resolveAppLanguage.
  EXPECT_EQ(show(appLanguagesFirstSupported({})), "nothing");
}

TEST(AppLanguagesTest, MembersNamesAndLocales) {
  // The position matters: names[i], locales[i] and the enum's i-th member must describe the same
  // language, so a new member goes into both tables at the same place.
  const char* const names[] = {"portuguese", "brazillianPortuguese",
                               "english",    "french",
                               "spanish",    "deutsch",
                               "esperanto",  "italian",
                               "dutch",      "turkish",
                               "finnish",    "polish",
                               "russian",    "ukrainian",
                               "japanese"};
  const char* const locales[] = {"pt", "pt_BR", "en", "fr", "es", "de", "eo", "it",
                                 "nl", "tr",    "fi", "pl", "ru", "uk", "ja"};
  // An ASSERT, because the loop below uses the same index for the enum and both tables.
  ASSERT_EQ(enumValues<AppLanguages>().size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const AppLanguages language = enumValues<AppLanguages>()[i];
    EXPECT_EQ(enumName(language), names[i]);
    EXPECT_EQ(enumText(language), QStringLiteral("AppLanguages.") + names[i]);
    EXPECT_EQ(appLanguagesLocale(language).toString(), locales[i]);
    // The script is left empty in all of them, so the text is just pt_BR or a bare language code.
    EXPECT_TRUE(appLanguagesLocale(language).script.isEmpty());
    // Stored names and text forms read back as the same member, and its locale maps back.
    EXPECT_EQ(appLanguagesByName(enumName(language)), language);
    EXPECT_EQ(appLanguagesByName(enumText(language)), language);
    // The round trip through the locale works only while no two members share one: Portuguese has
    // no country, and the Brazilian member is told apart by BR.
    EXPECT_EQ(show(appLanguagesFromLocale(appLanguagesLocale(language))), show(language));
  }
}

// Accepts the same two forms as enumFromText, but throws where that returns nothing, so it suits
// names that are known to be valid.
TEST(AppLanguagesTest, ByNameIsExact) {
  EXPECT_EQ(appLanguagesByName(u"AppLanguages.japanese"), AppLanguages::japanese);
  EXPECT_EQ(appLanguagesByName(u"english"), AppLanguages::english);
  EXPECT_THROW(appLanguagesByName(u"Japanese"), std::invalid_argument);
  // The member is spelled with a double l, and the reader knows that spelling alone.
  EXPECT_THROW(appLanguagesByName(u"brazilianPortuguese"), std::invalid_argument);
  EXPECT_THROW(appLanguagesByName(u"german"), std::invalid_argument);
  // The part after the last dot is what counts, and here it is empty, so the name in front of the
  // dot doesn't help.
  EXPECT_THROW(appLanguagesByName(u"english."), std::invalid_argument);
  EXPECT_THROW(appLanguagesByName(u""), std::invalid_argument);
}

TEST(AppLanguagesTest, StoredTextReadsAsTheSettingsLayerReadsIt) {
  EXPECT_EQ(show(enumFromText<AppLanguages>(u"deutsch")), show(AppLanguages::deutsch));
  EXPECT_EQ(show(enumFromText<AppLanguages>(u"AppLanguages.esperanto")),
            show(AppLanguages::esperanto));
  EXPECT_EQ(show(enumFromText<AppLanguages>(u"brazillianPortuguese")),
            show(AppLanguages::brazillianPortuguese));
  // A stored text that no longer names a member reads as unset, so the resolution can go on to the
  // system's languages.
  EXPECT_EQ(show(enumFromText<AppLanguages>(u"klingon")), "nothing");
  EXPECT_EQ(show(enumFromText<AppLanguages>(u"")), "nothing");
}

// The settings layer as the resolution sees it: a stored value, nothing, or a failing read.
class FakeLanguageSetting : public AppLanguageSetting {
 public:
  Maybe stored;
  // Set together with stored in one row below, to show that a value is of no use when the read
  // itself fails.
  bool failRead = false;
  int reads = 0;

  QCoro::Task<Maybe> appLanguage() override {
    ++reads;
    // The function is a coroutine because of co_return, so the exception is kept in the task and
    // comes out where the caller awaits it, not at the call.
    if (failRead) throw std::runtime_error("preferences unreadable");
    co_return stored;
  }
};

// One run of the resolution: the three sources in the order in which they are asked, and the
// language that should come out.
struct ResolutionCase {
  const char* what;
  Maybe stored;
  bool failRead;
  QStringList preferred;
  const char* systemName;
  AppLanguages expected;
};

TEST(AppLanguagesTest, ResolutionOrder) {
  // Rows give the lower sources a different language, so a wrong order would show. In the second
  // row sv-SE maps to nothing and fi-FI wins before fr-FR and the German system name. In the last
  // row the stored Japanese can't be read, so Italian from the preferred list is taken.
  const ResolutionCase cases[] = {
      {"stored wins",
       AppLanguages::japanese,
       false,
       {"fr-FR"},
       "de_DE.UTF-8",
       AppLanguages::japanese},
      {"preferred list",
       std::nullopt,
       false,
       {"sv-SE", "fi-FI", "fr-FR"},
       "de_DE.UTF-8",
       AppLanguages::finnish},
      {"system name",
       std::nullopt,
       false,
       {"sv-SE"},
       "pt_BR.UTF-8",
       AppLanguages::brazillianPortuguese},
      {"nothing maps", std::nullopt, false, {"sv-SE"}, "sv_SE.UTF-8", AppLanguages::english},
      {"empty everything", std::nullopt, false, {}, "", AppLanguages::english},
      {"read fails", AppLanguages::japanese, true, {"it-IT"}, "C", AppLanguages::italian},
  };
  for (const ResolutionCase& c : cases) {
    // A new fake for each row, so that the count of reads starts at zero.
    FakeLanguageSetting setting;
    setting.stored = c.stored;
    setting.failRead = c.failRead;
    QStringList failures;
    // await runs the task to its end before this statement finishes, so the setting and the list
    // captured by reference outlive the coroutine.
    const AppLanguages got = vellora::testing::await(resolveAppLanguage(
        setting, LocaleId::fromLanguageTags(c.preferred), QString::fromUtf8(c.systemName),
        [&](const std::exception& error) { failures.append(QString::fromUtf8(error.what())); }));
    EXPECT_EQ(show(got), show(c.expected)) << c.what;
    // Once, also when the read fails: a failure is not tried again.
    EXPECT_EQ(setting.reads, 1) << c.what;
    // A failing read is reported exactly once through the callback and still yields a language;
    // the exception doesn't reach the caller. In the other rows the callback stays silent.
    EXPECT_EQ(failures, c.failRead ? QStringList{"preferences unreadable"} : QStringList{})
        << c.what;
  }
}

}  // namespace
