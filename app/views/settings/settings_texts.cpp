/*
 * Turns settings values into the text shown for them. Labels and language names come from the
 * message catalogs, numbers and times are formatted by a QLocale made from the app's locale id,
 * and the font samples are fixed sentences. The switches have no default, so a compiler that warns
 * about unhandled enumerators points at a new one; a value without a case gives an empty string.
 * Nothing is cached, so a caller has to ask again after the language changes.
 */
#include "app/views/settings/settings_texts.h"

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/l10n/messages/localization_scope.h"

#include <QLocale>

#include <cmath>

namespace vellora::views {

// The message names do not follow the section ids: appearance reads settingsPresentation() and
// folders reads libraryHeading(). Check the pairs here before changing a catalog message.
QString settingsSectionLabel(SettingsSectionId section, const QObject* place) {
  const auto texts = l10n::AppLocalizations::of(place);
  switch (section) {
    case SettingsSectionId::appearance:
      return texts->settingsPresentation();
    case SettingsSectionId::gallery:
      return texts->settingsGallery();
    case SettingsSectionId::folders:
      return texts->libraryHeading();
    case SettingsSectionId::privacy:
      return texts->privacyHeading();
    case SettingsSectionId::account:
      return texts->accountTitle();
    case SettingsSectionId::backup:
      return texts->backupTitle();
    case SettingsSectionId::more:
      return texts->settingsMore();
  }
  return {};
}

namespace {

// Passes on language and country only, as in "pt_BR", or just "pt" when the country is empty; Qt
// then picks the country itself. For a name it does not know, Qt falls back to the "C" locale.
QLocale qtLocaleOf(const l10n::LocaleId& locale) {
  return QLocale(locale.country.isEmpty() ? locale.language
                                          : locale.language + u'_' + locale.country);
}

}  // namespace

QString cacheLimitLabel(int megabytes, const l10n::VelloraCoreLocalizations& texts,
                        const l10n::LocaleId& locale) {
  const QLocale numbers = qtLocaleOf(locale);
  // A gigabyte counts as 1000 megabytes and the integer division drops the rest: 999 stays in
  // megabytes, 1000 gives 1, and both 2000 and 2500 give 2.
  if (megabytes > 999) return texts.sizeGigabytes(numbers.toString(megabytes / 1000));
  return texts.sizeMegabytes(numbers.toString(megabytes));
}

QString hourMinuteText(QTime time, const l10n::LocaleId& locale) {
  // The locale decides between the 12-hour and the 24-hour clock. An invalid time gives an empty
  // string.
  return qtLocaleOf(locale).toString(time, QLocale::ShortFormat);
}

// The name is in the language of the catalog passed in, not in the named language itself. A
// language added to the enum needs a case here and in fontSampleText(), or its name and sample
// stay empty.
QString languageName(l10n::AppLanguages language, const l10n::VelloraCoreLocalizations& texts) {
  using l10n::AppLanguages;
  switch (language) {
    case AppLanguages::portuguese:
      return texts.languagePortuguese();
    case AppLanguages::brazillianPortuguese:
      return texts.languageBrazilianPortuguese();
    case AppLanguages::english:
      return texts.languageEnglish();
    case AppLanguages::french:
      return texts.languageFrench();
    case AppLanguages::spanish:
      return texts.languageSpanish();
    case AppLanguages::deutsch:
      return texts.languageGerman();
    case AppLanguages::esperanto:
      return texts.languageEsperanto();
    case AppLanguages::italian:
      return texts.languageItalian();
    case AppLanguages::dutch:
      return texts.languageDutch();
    case AppLanguages::turkish:
      return texts.languageTurkish();
    case AppLanguages::finnish:
      return texts.languageFinnish();
    case AppLanguages::polish:
      return texts.languagePolish();
    case AppLanguages::russian:
      return texts.languageRussian();
    case AppLanguages::ukrainian:
      return texts.languageUkrainian();
    case AppLanguages::japanese:
      return texts.languageJapanese();
  }
  return {};
}

// The sentence depends on the given language alone, so it stays the same whatever the interface
// language is. Both Portuguese variants share one.
QString fontSampleText(l10n::AppLanguages language) {
  using l10n::AppLanguages;
  switch (language) {
    case AppLanguages::portuguese:
    case AppLanguages::brazillianPortuguese:
      return QStringLiteral("A raposa marrom pula sobre o cachorro preguiçoso.");
    case AppLanguages::english:
      return QStringLiteral("The quick brown fox jumps over the lazy dog.");
    case AppLanguages::french:
      return QStringLiteral("Le renard brun rapide saute par-dessus le chien paresseux.");
    case AppLanguages::spanish:
      return QStringLiteral("El veloz zorro marrón salta sobre el perro perezoso.");
    case AppLanguages::deutsch:
      return QStringLiteral("Der schnelle braune Fuchs springt über den faulen Hund.");
    case AppLanguages::esperanto:
      // Holds the six accented Esperanto letters (ŭ, ŝ, ĉ, ĥ, ĝ, ĵ); a new sentence has to keep
      // them to show whether a font has them.
      return QStringLiteral("Laŭ Ludoviko Zamenhof bongustas freŝa ĉeĥa manĝaĵo kun spicoj.");
    case AppLanguages::italian:
      return QStringLiteral("La rapida volpe marrone salta sopra il cane pigro.");
    case AppLanguages::dutch:
      return QStringLiteral("De snelle bruine vos springt over de luie hond.");
    case AppLanguages::turkish:
      return QStringLiteral("Hızlı kahverengi tilki tembel köpeğin üstünden atlar.");
    case AppLanguages::finnish:
      return QStringLiteral("Nopea ruskea kettu hyppää laiskan koiran yli.");
    case AppLanguages::polish:
      return QStringLiteral("Szybki brązowy lis przeskakuje nad leniwym psem.");
    case AppLanguages::russian:
      return QStringLiteral("Быстрая коричневая лиса прыгает через ленивую собаку.");
    case AppLanguages::ukrainian:
      return QStringLiteral("Швидка бура лисиця перестрибує через ледачого пса.");
    case AppLanguages::japanese:
      // Hiragana only, so this sample tells nothing about a font's kanji or katakana.
      return QStringLiteral("いろはにほへと ちりぬるを わかよたれそ つねならむ");
  }
  return {};
}

l10n::LocaleId localeOf(const QObject* place) {
  if (const l10n::LocalizationScope* scope = l10n::LocalizationScope::nearest(place)) {
    return scope->locale();
  }
  // Without a scope, numbers and times formatted with this id follow English, not the system's
  // locale.
  return l10n::LocaleId{QStringLiteral("en"), {}, {}};
}

}  // namespace vellora::views
