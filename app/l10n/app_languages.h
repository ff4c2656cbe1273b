#pragma once

#include "app/core/enum_text.h"
#include "app/l10n/locale_id.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QStringView>

#include <exception>
#include <functional>
#include <optional>

namespace vellora::l10n {

// The interface-language setting: one member per interface language, in the order the
// settings list them. The member name is what the settings store under "app_language"
// (core::enumName), so the names are kept exactly as they are: "brazillianPortuguese",
// "deutsch". Text form "AppLanguages.deutsch" (core::enumText); the settings read a stored
// text with core::enumFromText, which gives nothing for a name no member has.
VELLORA_ENUM(AppLanguages, portuguese, brazillianPortuguese, english, french, spanish, deutsch,
             esperanto, italian, dutch, turkish, finnish, polish, russian, ukrainian, japanese)

// The member whose name equals the part of `name` after its last "." (the whole text when it
// has none): both "english" and "AppLanguages.english" give english. Names are case-sensitive.
// Throws std::invalid_argument when no member has that name.
AppLanguages appLanguagesByName(QStringView name);

// The interface locale of a member: the language alone, except pt with country BR.
LocaleId appLanguagesLocale(AppLanguages language);

// The member for a locale; the codes are matched whatever their case ("PT" + "br" gives
// brazillianPortuguese). Nothing for a language outside the fifteen.
std::optional<AppLanguages> appLanguagesFromLocale(const LocaleId& locale);

// The member for a system locale text such as "pt_BR.UTF-8" or "de_DE@euro" (encoding and
// modifier are ignored). Nothing for "C", "POSIX", an empty text or a language outside the
// fifteen.
std::optional<AppLanguages> appLanguagesFromPosixLocale(QStringView posixLocale);

// The member of the first locale in the list that appLanguagesFromLocale maps, or nothing.
std::optional<AppLanguages> appLanguagesFirstSupported(const QList<LocaleId>& locales);

// What the language resolution needs of the synced settings.
class AppLanguageSetting {
 public:
  virtual ~AppLanguageSetting() = default;
  // The stored language, or nothing when the user never chose one or the stored name names
  // no member. Throws when the settings can't be read.
  virtual QCoro::Task<std::optional<AppLanguages>> appLanguage() = 0;
};

// The language the system's locales give, for when nothing is stored: the first preferred
// locale that maps to a member, else the process's locale name, else english.
AppLanguages systemAppLanguage(const QList<LocaleId>& preferredLocales,
                               QStringView systemLocaleName);

// The interface language: the stored setting, else systemAppLanguage. A failing read of the
// setting is handed to onReadFailure (the caller logs it in its own area) and the system's
// language stands. UI thread; `setting` must outlive the task.
QCoro::Task<AppLanguages> resolveAppLanguage(
    AppLanguageSetting& setting, QList<LocaleId> preferredLocales, QString systemLocaleName,
    std::function<void(const std::exception&)> onReadFailure);

}  // namespace vellora::l10n
