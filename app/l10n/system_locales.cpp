#include "app/l10n/system_locales.h"

#include <QLocale>
#include <QtGlobal>

namespace vellora::l10n {

QList<LocaleId> platformPreferredLocales() {
  return LocaleId::fromLanguageTags(QLocale::system().uiLanguages());
}

QString systemLocaleName() {
  // The precedence the C library applies to the message category.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty()) return value;
  }
  return QStringLiteral("C");
}

}  // namespace vellora::l10n
