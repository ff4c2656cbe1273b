#pragma once

#include "app/l10n/locale_id.h"

#include <QList>
#include <QString>

namespace vellora::l10n {

// The user's preferred interface locales, most preferred first, as Qt reads them from the
// desktop session (LANGUAGE, then LC_ALL / LC_MESSAGES / LANG). Qt reads the environment once,
// when the process first asks for its locale.
QList<LocaleId> platformPreferredLocales();

// The process's locale name as the system gives it ("pt_BR.UTF-8", "C"): LC_ALL, else
// LC_MESSAGES, else LANG, else "C". Read from the environment at each call.
QString systemLocaleName();

}  // namespace vellora::l10n
