#pragma once

#include "app/l10n/messages/localization_scope.h"

#include <QList>

namespace vellora::l10n {

// The delegates the app root hands to its localization scope, in the order that decides which
// one serves each kind of text: the app, core, desktop-kit, component-kit and sync families, then
// Qt's English texts for locales Qt has not translated, then Qt's translated texts.
LocalizationScope::Delegates appLocalizationDelegates();

// The fifteen interface locales: de, en, eo, es, fi, fr, it, ja, nl, pl, pt, pt_BR (pt with
// country BR), ru, tr, uk.
QList<LocaleId> appSupportedLocales();

}  // namespace vellora::l10n
