#include "app/l10n/messages/plural_rules.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>

namespace vellora::l10n {
namespace {

const char* categoryName(PluralCategory category) {
  switch (category) {
    case PluralCategory::zero:
      return "zero";
    case PluralCategory::one:
      return "one";
    case PluralCategory::two:
      return "two";
    case PluralCategory::few:
      return "few";
    case PluralCategory::many:
      return "many";
    case PluralCategory::other:
      return "other";
  }
  return "?";
}

// ICU's own CLDR rules for a locale name, as a category name.
std::string icuCategory(const char* localeName, qint64 count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(localeName), status));
  EXPECT_TRUE(U_SUCCESS(status)) << localeName;
  std::string keyword;
  rules->select(static_cast<double>(count)).toUTF8String(keyword);
  return keyword;
}

struct CategoryCase {
  const char* locale;
  qint64 count;
  const char* expected;
  bool icuAgrees;  // false where our rules knowingly differ from ICU's
};

TEST(PluralRulesTest, CategoryOfWholeCountsPerLanguage) {
  const CategoryCase cases[] = {
      {"en", 0, "other", true},
      {"en", 1, "one", true},
      {"en", 2, "other", true},
      {"de", 1, "one", true},
      {"de", 21, "other", true},
      {"fi", 1, "one", true},
      {"nl", 1000000, "other", true},
      {"tr", 1, "one", true},
      {"tr", 5, "other", true},
      {"es", 1, "one", true},
      {"es", 0, "other", true},
      {"es", 1000000, "many", true},
      {"it", 2000000, "many", true},
      {"it", 1000001, "other", true},
      {"fr", 0, "one", true},
      {"fr", 1, "one", true},
      {"fr", 2, "other", true},
      {"fr", 1000000, "many", true},
      {"pt", 0, "one", true},
      {"pt_BR", 1, "one", true},
      {"pt_BR", 2, "other", true},
      {"pt", 3000000, "many", true},
      {"pl", 0, "many", true},
      {"pl", 1, "one", true},
      {"pl", 2, "few", true},
      {"pl", 12, "many", true},
      {"pl", 21, "many", true},
      {"pl", 22, "few", true},
      {"pl", 25, "many", true},
      {"pl", 104, "few", true},
      {"pl", 112, "many", true},
      {"ru", 0, "many", true},
      {"ru", 1, "one", true},
      {"ru", 11, "many", true},
      {"ru", 12, "many", true},
      {"ru", 21, "one", true},
      {"ru", 22, "few", true},
      {"ru", 25, "many", true},
      {"ru", 101, "one", true},
      {"ru", 111, "many", true},
      {"uk", 21, "one", true},
      {"uk", 14, "many", true},
      {"uk", 34, "few", true},
      {"ja", 0, "other", true},
      {"ja", 1, "other", true},
      {"ja", 21, "other", true},
      // Esperanto has no rules of its own here: every count is "other".
      {"eo", 1, "other", false},
      {"eo", 21, "other", true},
      {"eo", 0, "other", true},
      // Negative counts follow the rules of their absolute value.
      {"ru", -21, "one", true},
      {"en", -1, "one", true},
  };
  for (const CategoryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.count);
    EXPECT_STREQ(categoryName(pluralCategory(QString::fromLatin1(c.locale), c.count)), c.expected);
    if (c.icuAgrees) {
      EXPECT_EQ(icuCategory(c.locale, c.count), c.expected);
    }
  }
}

TEST(PluralRulesTest, ExactZeroAndOneComeBeforeTheRules) {
  const auto forms = [] {
    PluralForms f;
    f.zero = QStringLiteral("zero");
    f.one = QStringLiteral("one");
    f.few = QStringLiteral("few");
    f.many = QStringLiteral("many");
    f.other = QStringLiteral("other");
    return f;
  };
  // 0 is "many" in Russian and "one" in French, but the zero form wins.
  EXPECT_EQ(selectPluralForm(0, u"ru", forms()), "zero");
  EXPECT_EQ(selectPluralForm(0, u"fr", forms()), "zero");
  // 1 is "other" under the Japanese and Esperanto rules, but the one form wins.
  EXPECT_EQ(selectPluralForm(1, u"ja", forms()), "one");
  EXPECT_EQ(selectPluralForm(1, u"eo", forms()), "one");
  EXPECT_EQ(selectPluralForm(21, u"eo", forms()), "other");
}

TEST(PluralRulesTest, MissingFormsFallBack) {
  PluralForms onlyOther;
  onlyOther.other = QStringLiteral("other");
  EXPECT_EQ(selectPluralForm(0, u"ru", onlyOther), "other");
  EXPECT_EQ(selectPluralForm(1, u"tr", onlyOther), "other");

  // A message without a many form (Russian minutes) takes other for the many counts.
  PluralForms oneOther;
  oneOther.one = QStringLiteral("{n} one");
  oneOther.other = QStringLiteral("other");
  EXPECT_EQ(selectPluralForm(5, u"ru", oneOther), "other");
  EXPECT_EQ(selectPluralForm(0, u"pl", oneOther), "other");

  // French 1,000,000 is "many", and no message has a many form.
  EXPECT_EQ(selectPluralForm(1000000, u"fr", oneOther), "other");
}

TEST(PluralRulesTest, AOneFormWithoutTheCountServesOnlyTheCountOne) {
  // The French one form writes a literal "1"; 0 is in the one category, but showing "1" for
  // nothing would be false, so 0 takes the other form.
  PluralForms literalOne;
  literalOne.one = QStringLiteral("1 élément");
  literalOne.oneShowsCount = false;
  literalOne.other = QStringLiteral("0 éléments");
  EXPECT_EQ(selectPluralForm(0, u"fr", literalOne), "0 éléments");
  EXPECT_EQ(selectPluralForm(1, u"fr", literalOne), "1 élément");

  // A Russian one form that shows the count serves 21 as the rules say.
  PluralForms countedOne;
  countedOne.one = QStringLiteral("21 объект");
  countedOne.other = QStringLiteral("21 объекта");
  EXPECT_EQ(selectPluralForm(21, u"ru", countedOne), "21 объект");
}

}  // namespace
}  // namespace vellora::l10n
