/*
 * Tests how a locale picks its message object in five families and how widgets reach the objects
 * loaded for them. The first tests call the lookups and delegates directly, where an unknown
 * language throws. The ScopeTest cases attach a LocalizationScope to a root widget and read it
 * from widgets below; there an unknown locale resolves to a supported one instead. Changing the
 * scope's locale swaps the objects first and signals listeners afterwards.
 */
#include "app/l10n/app/app_localizations_languages.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/l10n/messages/toolkit_translations.h"
#include "app/l10n/quenfield/quenfield_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace vellora::l10n {
namespace {

// Leaves the script empty, so a case that needs one, such as tr_Latn_TR, builds its LocaleId
// directly.
LocaleId locale(const char* language, const char* country = "") {
  return LocaleId{QString::fromLatin1(language), {}, QString::fromLatin1(country)};
}

// Of these cases only pt with BR has a country that matters: de_AT gives "de" and pt_PT gives
// "pt". A script is passed over in the same way.
TEST(LookupTest, LocaleSelectsTheLanguageClass) {
  const struct {
    LocaleId locale;
    const char* localeName;
  } cases[] = {
      {locale("pt", "BR"), "pt_BR"},
      {locale("pt"), "pt"},
      {locale("pt", "PT"), "pt"},
      {locale("en", "GB"), "en"},
      {locale("de", "AT"), "de"},
      {locale("es", "MX"), "es"},
      {locale("eo"), "eo"},
      {locale("ja", "JP"), "ja"},
      {locale("uk", "UA"), "uk"},
      {LocaleId{QStringLiteral("tr"), QStringLiteral("Latn"), QStringLiteral("TR")}, "tr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.toString().toStdString());
    EXPECT_EQ(lookupAppLocalizations(c.locale)->localeName(), c.localeName);
    EXPECT_EQ(lookupVelloraCoreLocalizations(c.locale)->localeName(), c.localeName);
    EXPECT_EQ(lookupMarrowgateLocalizations(c.locale)->localeName(), c.localeName);
    EXPECT_EQ(lookupQuenfieldLocalizations(c.locale)->localeName(), c.localeName);
    EXPECT_EQ(lookupTessaranSyncLocalizations(c.locale)->localeName(), c.localeName);
  }
  // localeName is only a string, so the casts check the class itself: pt_BR must give the
  // Brazilian class, and pt_PT must not.
  EXPECT_NE(
      dynamic_cast<const AppLocalizationsPtBr*>(lookupAppLocalizations(locale("pt", "BR")).get()),
      nullptr);
  EXPECT_EQ(
      dynamic_cast<const AppLocalizationsPtBr*>(lookupAppLocalizations(locale("pt", "PT")).get()),
      nullptr);
  EXPECT_NE(
      dynamic_cast<const AppLocalizationsDe*>(lookupAppLocalizations(locale("de", "AT")).get()),
      nullptr);
}

TEST(LookupTest, EachLookupMakesANewObject) {
  const auto first = lookupAppLocalizations(locale("fr"));
  const auto second = lookupAppLocalizations(locale("fr"));
  // Both objects are still held here, so the second cannot have reused the first one's address.
  EXPECT_NE(first.get(), second.get());
}

TEST(LookupTest, UnsupportedLocaleFailsWithTheFamilyAndLocaleNamed) {
  // The lookup parameter is auto because each family's function has its own return type. If
  // nothing is thrown, "no error" comes back and the comparison fails with a readable text.
  const auto textOf = [](auto lookup, const LocaleId& l) -> std::string {
    try {
      lookup(l);
    } catch (const UnsupportedLocaleError& e) {
      return e.what();
    }
    return "no error";
  };
  // Starts with the quote that closes the locale name, so each expected text is the family's
  // opening, the locale and this tail.
  const std::string tail =
      "\". This is likely an issue with the localizations generation tool. Please report this "
      "fault together with the configuration of the message generator that was used.";
  EXPECT_EQ(textOf(lookupVelloraCoreLocalizations, locale("zh")),
            "VelloraCoreLocalizations.delegate failed to load unsupported locale \"zh" + tail);
  EXPECT_EQ(textOf(lookupAppLocalizations,
                   LocaleId{QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")}),
            "AppLocalizations.delegate failed to load unsupported locale \"zh_Hant_TW" + tail);
  // Codes are compared exactly: upper case matches nothing.
  EXPECT_EQ(textOf(lookupMarrowgateLocalizations, locale("EN")),
            "MarrowgateLocalizations.delegate failed to load unsupported locale \"EN" + tail);
}

TEST(LookupTest, DelegatesSupportTheFourteenLanguageCodes) {
  const std::shared_ptr<const LocalizationsDelegate> delegates[] = {
      AppLocalizations::delegate(), VelloraCoreLocalizations::delegate(),
      MarrowgateLocalizations::delegate(), QuenfieldLocalizations::delegate(),
      TessaranSyncLocalizations::delegate()};
  // Fifteen locales but fourteen language codes, since pt and pt_BR share one. pt_AO and en_US are
  // added to show that a country outside the list does not matter to isSupported.
  QList<LocaleId> supported = appSupportedLocales();
  supported << locale("pt", "AO") << locale("en", "US");
  for (const auto& delegate : delegates) {
    for (const LocaleId& l : supported)
      EXPECT_TRUE(delegate->isSupported(l)) << l.toString().toStdString();
    // locale() puts the whole string into the language field, so "pt_BR" is an unknown language
    // here, not Portuguese with a country.
    for (const char* code : {"zh", "sv", "EN", "pt_BR", ""}) {
      EXPECT_FALSE(delegate->isSupported(locale(code))) << code;
    }
  }
  // Load answers at once with the lookup's object.
  const auto loaded = std::static_pointer_cast<const AppLocalizations>(
      AppLocalizations::delegate()->load(locale("pt", "BR")));
  EXPECT_EQ(loaded->localeName(), "pt_BR");
}

TEST(LookupTest, SupportedLocalesInInterfaceOrder) {
  QStringList names;
  for (const LocaleId& l : appSupportedLocales()) names << l.toString();
  // The order counts as well as the content: the first entry, de, is what a scope falls back to
  // for a language it does not have.
  EXPECT_EQ(names.join(u' '), "de en eo es fi fr it ja nl pl pt pt_BR ru tr uk");
}

// Guards both sides of the inheritance: a text shared with pt must stay equal, while the texts
// that differ must come from the Brazilian class.
TEST(LookupTest, BrazilianPortugueseInheritsWhatItDoesNotOverride) {
  AppLocalizationsPt pt;
  AppLocalizationsPtBr br;
  EXPECT_EQ(br.localeName(), "pt_BR");
  EXPECT_EQ(br.moveToTrash(), pt.moveToTrash());  // same text in both: inherited
  EXPECT_EQ(br.moveToRecycleBin(), "Mover para a Lixeira");
  EXPECT_EQ(pt.moveToRecycleBin(), "Mover para a Reciclagem");
  EXPECT_EQ(br.backupStatusLabel(QStringLiteral("ok")), "Backup: ok");
  EXPECT_EQ(pt.backupStatusLabel(QStringLiteral("ok")), "Cópia de segurança: ok");
}

// A chain of root, panel and button, so a lookup from button has to climb two levels to a scope on
// root. The members are initialized in this order, each needing the one before it; root deletes
// its children when the fixture ends.
class ScopeTest : public testing::Test {
 protected:
  QWidget root;
  QWidget* panel = new QWidget(&root);
  QWidget* button = new QWidget(panel);
};

TEST_F(ScopeTest, AccessorsFindTheNearestScopesObjects) {
  auto* scope =
      new LocalizationScope(&root, appLocalizationDelegates(), appSupportedLocales(), locale("de"));
  EXPECT_EQ(LocalizationScope::nearest(button), scope);
  const auto app = AppLocalizations::of(button);
  EXPECT_EQ(app->localeName(), "de");
  // Two widgets get the same pointer here, whereas a direct lookup makes a new object on each
  // call.
  EXPECT_EQ(app.get(), AppLocalizations::of(panel).get());  // loaded once per locale
  EXPECT_EQ(coreLocalizationsOf(button)->localeName(), "de");
  EXPECT_EQ(marrowgateLocalizationsOrEnglish(button)->localeName(), "de");
  EXPECT_EQ(QuenfieldLocalizations::of(button)->localeName(), "de");
  EXPECT_EQ(TessaranSyncLocalizations::of(button)->localeName(), "de");
}

TEST_F(ScopeTest, ChangingTheLocaleSwapsEveryFamilyThenSignals) {
  auto* scope =
      new LocalizationScope(&root, appLocalizationDelegates(), appSupportedLocales(), locale("de"));
  QStringList heard;
  // The listener reads two families through the widget while the signal is being delivered. The
  // entry "pt_BR=pt_BR/pt_BR" therefore proves that both were swapped before it was sent; a late
  // swap would show "de".
  const auto subscription = scope->localeChanges().listen([&](const LocaleId& now) {
    heard << now.toString() + u'=' + AppLocalizations::of(button)->localeName() + u'/' +
                 coreLocalizationsOf(button)->localeName();
  });
  scope->setLocale(locale("pt", "BR"));
  scope->setLocale(locale("pt", "BR"));  // same locale: nothing to load
  EXPECT_EQ(heard, QStringList{QStringLiteral("pt_BR=pt_BR/pt_BR")});
  // A locale outside the list resolves to its language, else to the first supported locale.
  scope->setLocale(locale("pt", "PT"));
  // locale() gives the resolved locale, not the requested one: pt_PT was asked for and pt is in
  // use.
  EXPECT_EQ(scope->locale().toString(), "pt");
  scope->setLocale(locale("zh"));
  EXPECT_EQ(scope->locale().toString(), "de");
}

TEST_F(ScopeTest, MissingFamiliesFailOrFallBackToEnglish) {
  // No scope at all.
  EXPECT_THROW(AppLocalizations::of(button), std::logic_error);
  // The accessors differ when a family is absent: this one returns null, while coreLocalizationsOf
  // throws for the same family. Callers of the first kind have to check the result.
  EXPECT_EQ(VelloraCoreLocalizations::of(button), nullptr);
  EXPECT_THROW(coreLocalizationsOf(button), std::logic_error);
  EXPECT_EQ(MarrowgateLocalizations::of(button), nullptr);

  // A scope with the app family only, in German: the kits and sync speak English.
  new LocalizationScope(&root, {AppLocalizations::delegate()}, appSupportedLocales(), locale("de"));
  EXPECT_EQ(AppLocalizations::of(button)->localeName(), "de");
  EXPECT_EQ(QuenfieldLocalizations::of(button), nullptr);
  const auto first = marrowgateLocalizationsOrEnglish(button);
  const auto second = marrowgateLocalizationsOrEnglish(button);
  EXPECT_EQ(first->localeName(), "en");
  EXPECT_NE(first.get(), second.get());  // a new object on every call
  EXPECT_EQ(first->cancel(), second->cancel());
  EXPECT_EQ(quenfieldLocalizationsOrEnglish(button)->localeName(), "en");
  EXPECT_EQ(tessaranSyncLocalizationsOrEnglish(button)->localeName(), "en");
}

TEST_F(ScopeTest, ToolkitTextsFollowTheLocaleWhereQtHasThem) {
  // Asks Qt afresh on each call. With no translator that knows the text, translate returns the
  // source text, so "Cancel" means that no translation is in effect.
  const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
  auto* scope =
      new LocalizationScope(&root, appLocalizationDelegates(), appSupportedLocales(), locale("de"));
  EXPECT_EQ(cancel(), "Abbrechen");
  scope->setLocale(locale("eo"));  // Qt has no Esperanto: its own English texts
  EXPECT_EQ(cancel(), "Cancel");
  // Objects are looked up by type and come back without it, so the cast must name the same type as
  // the typeid.
  const auto toolkit = std::static_pointer_cast<const ToolkitTranslations>(
      scope->loaded(typeid(ToolkitTranslations)));
  ASSERT_NE(toolkit, nullptr);
  // The object is loaded for Esperanto too; it only reports that it has no translation.
  EXPECT_FALSE(toolkit->isTranslated());
  scope->setLocale(locale("pt", "BR"));
  EXPECT_EQ(cancel(), "Cancelar");
  delete scope;  // the translation leaves with the scope
  EXPECT_EQ(cancel(), "Cancel");
}

}  // namespace
}  // namespace vellora::l10n
