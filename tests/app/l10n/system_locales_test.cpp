// Runs with LANGUAGE=sv_SE:fr_CA:de_DE and LANG=pt_BR.UTF-8 (LC_ALL and LC_MESSAGES empty),
// set by the build before the process starts, since Qt reads the session's locales once.
#include "app/l10n/system_locales.h"
#include "app/l10n/app_languages.h"

#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::l10n;
using vellora::l10n::LocaleId;

namespace {

// Answers that no language is stored, so resolution has to go on to the locales passed in.
class NothingStored : public AppLanguageSetting {
 public:
  QCoro::Task<std::optional<AppLanguages>> appLanguage() override { co_return std::nullopt; }
};

TEST(SystemLocalesTest, PreferredLocalesFollowLanguageInOrder) {
  const QList<LocaleId> preferred = vellora::l10n::platformPreferredLocales();
  // Stops the test here when the list is short, since first() must not be called on an empty list.
  ASSERT_GE(preferred.size(), 3);
  EXPECT_EQ(preferred.first(), (LocaleId{"sv", "", "SE"}));
  QStringList languages;
  for (const LocaleId& locale : preferred) {
    // Later entries of a language already seen are dropped, so only the order of first appearance
    // counts: sv_SE, sv, fr_CA would give sv, fr.
    if (!languages.contains(locale.language)) languages.append(locale.language);
  }
  EXPECT_EQ(languages, (QStringList{"sv", "fr", "de"}));
}

TEST(SystemLocalesTest, ProcessLocaleNameComesFromLang) {
  EXPECT_EQ(vellora::l10n::systemLocaleName(), "pt_BR.UTF-8");
}

TEST(SystemLocalesTest, ResolutionWithNothingStoredTakesTheFirstSupportedPreference) {
  NothingStored setting;
  const AppLanguages language = vellora::testing::await(vellora::l10n::resolveAppLanguage(
      setting, vellora::l10n::platformPreferredLocales(), vellora::l10n::systemLocaleName(), {}));
  // Swedish comes first but maps to no app language, so fr_CA behind it decides, ahead of de_DE
  // and of pt_BR from LANG.
  EXPECT_EQ(language, AppLanguages::french);
}

TEST(SystemLocalesTest, ProcessLocaleDecidesWhenNoPreferenceMaps) {
  // Keeps just sv_SE, which maps to nothing, so the choice falls to pt_BR.UTF-8.
  const QList<LocaleId> swedishOnly = vellora::l10n::platformPreferredLocales().mid(0, 1);
  EXPECT_EQ(vellora::l10n::systemAppLanguage(swedishOnly, vellora::l10n::systemLocaleName()),
            AppLanguages::brazillianPortuguese);
}

}  // namespace
