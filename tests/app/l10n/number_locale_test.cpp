#include "app/l10n/number_locale.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberLocaleTest, InterfaceLocalesAndOthers) {
  const std::pair<const char*, const char*> cases[] = {
      {"de", "de"},
      {"en", "en"},
      {"es", "es"},
      {"fi", "fi"},
      {"fr", "fr"},
      {"it", "it"},
      {"ja", "ja"},
      {"nl", "nl"},
      {"pl", "pl"},
      {"pt", "pt"},
      {"pt_BR", "pt_BR"},
      {"ru", "ru"},
      {"tr", "tr"},
      {"uk", "uk"},
      // Esperanto writes figures the French way, whatever ICU knows of it.
      {"eo", "fr"},
      {"eo_001", "fr"},
      // Without symbols of its own a locale formats numbers as English.
      {"sv", "en"},
      {"pt_PT", "en"},
      {"DE", "en"},
      {"", "en"},
  };
  for (const auto& [locale, expected] : cases) {
    EXPECT_EQ(vellora::l10n::numberLocaleFor(QString::fromUtf8(locale)), expected) << locale;
  }
}

}  // namespace
