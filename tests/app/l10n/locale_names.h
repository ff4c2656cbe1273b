#pragma once

#include "app/l10n/app/app_localizations.h"

#include <QString>

#include <memory>

namespace vellora::l10n {

// The locale of a catalog name as the tests write it: "de", or "pt_BR" for Brazil.
inline LocaleId localeOf(const char* name) {
  const QString tag = QString::fromUtf8(name);
  return tag == u"pt_BR" ? LocaleId{QStringLiteral("pt"), {}, QStringLiteral("BR")}
                         : LocaleId{tag, {}, {}};
}

inline std::shared_ptr<const AppLocalizations> app(const char* name) {
  return lookupAppLocalizations(localeOf(name));
}

}  // namespace vellora::l10n
