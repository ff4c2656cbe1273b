/*
 * Builds the two lists that a localization scope for the whole app is constructed from. Both are
 * made afresh on each call, and the order of each carries meaning. The scope takes the first
 * delegate of a type that supports the locale, and it falls back to earlier locales before later
 * ones.
 */
#include "app/l10n/messages/app_localization_delegates.h"

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/l10n/messages/toolkit_translations.h"
#include "app/l10n/quenfield/quenfield_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"

namespace vellora::l10n {

LocalizationScope::Delegates appLocalizationDelegates() {
  return {
      AppLocalizations::delegate(),          VelloraCoreLocalizations::delegate(),
      MarrowgateLocalizations::delegate(),   QuenfieldLocalizations::delegate(),
      TessaranSyncLocalizations::delegate(), toolkitEnglishTextsDelegate(),
      toolkitTranslatedTextsDelegate(),
  };
}

QList<LocaleId> appSupportedLocales() {
  QList<LocaleId> locales;
  for (const char* code : {"de", "en", "eo", "es", "fi", "fr", "it", "ja", "nl", "pl", "pt"}) {
    locales << LocaleId{QString::fromLatin1(code), {}, {}};
  }
  // Plain "pt" must stay ahead of this entry: a request for pt_PT has no exact match and takes the
  // first "pt" in the list.
  locales << LocaleId{QStringLiteral("pt"), {}, QStringLiteral("BR")};
  for (const char* code : {"ru", "tr", "uk"})
    locales << LocaleId{QString::fromLatin1(code), {}, {}};
  return locales;
}

}  // namespace vellora::l10n
