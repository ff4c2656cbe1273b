/*
 * Translates between interface languages, locales and system locale texts, and picks the language
 * to start with. The language codes stand in one table in appLanguagesLocale; the reverse lookup
 * searches through that function, so both directions agree. The choice falls through in order:
 * stored setting, preferred locales, process locale, English.
 */
#include "app/l10n/app_languages.h"

#include <unicode/locid.h>

#include <stdexcept>

namespace vellora::l10n {

namespace {

// The language code as a locale value reports it: lower case, with obsolete and three-letter
// codes replaced by their current ones.
QString currentLanguageCode(const QString& language) {
  // The bytes need a name of their own because ICU gets a bare pointer into them. As an example,
  // "POR" is lowered to "por" and comes back as "pt"; if ICU rejects the code, the lowered text is
  // returned as it is.
  const QByteArray lower = language.toLower().toLatin1();
  icu::Locale locale(lower.constData());
  UErrorCode status = U_ZERO_ERROR;
  locale.canonicalize(status);
  if (U_FAILURE(status) || locale.isBogus()) return QString::fromLatin1(lower);
  return QString::fromLatin1(locale.getLanguage());
}

}  // namespace

AppLanguages appLanguagesByName(QStringView name) {
  if (auto member = core::enumFromText<AppLanguages>(name)) return *member;
  throw std::invalid_argument("AppLanguages: no member named " + name.toString().toStdString());
}

// The member's position is the index into the table, so deutsch, at position 5, gives "de". A
// member added or moved in the enum needs the same change here, or later languages shift.
LocaleId appLanguagesLocale(AppLanguages language) {
  // Language codes in member order.
  static constexpr QStringView kLanguages[] = {u"pt", u"pt", u"en", u"fr", u"es",
                                               u"de", u"eo", u"it", u"nl", u"tr",
                                               u"fi", u"pl", u"ru", u"uk", u"ja"};
  return LocaleId{kLanguages[static_cast<int>(language)].toString(),
                  {},
                  language == AppLanguages::brazillianPortuguese ? u"BR"_qs : QString()};
}

// Portuguese is settled before the loop because two members share "pt" and the country alone tells
// them apart. Any country but BR, or none, gives portuguese.
std::optional<AppLanguages> appLanguagesFromLocale(const LocaleId& locale) {
  const QString language = currentLanguageCode(locale.language);
  if (language == u"pt") {
    return locale.country.toUpper() == u"BR" ? AppLanguages::brazillianPortuguese
                                             : AppLanguages::portuguese;
  }
  for (AppLanguages member : core::enumValues<AppLanguages>()) {
    if (member != AppLanguages::brazillianPortuguese &&
        language == appLanguagesLocale(member).language) {
      return member;
    }
  }
  return std::nullopt;
}

std::optional<AppLanguages> appLanguagesFromPosixLocale(QStringView posixLocale) {
  // Cuts at whichever stop comes first: "pt_BR.UTF-8" has its dot at 5, leaving "pt_BR", which
  // splits into "pt" and "BR". Hyphens split too, so "pt-BR" gives the same parts.
  qsizetype cut = posixLocale.size();
  for (QChar stop : {u'.', u'@'}) {
    const qsizetype at = posixLocale.indexOf(stop);
    if (at >= 0) cut = std::min(cut, at);
  }
  QStringList parts;
  for (const QStringView part : posixLocale.left(cut).tokenize(u'_')) {
    for (const QStringView piece : part.tokenize(u'-')) parts.append(piece.toString());
  }
  // Splitting an empty text still yields one empty piece, so the first piece is tested as well as
  // the list.
  if (parts.isEmpty() || parts.first().isEmpty()) return std::nullopt;
  const QString country = parts.size() >= 2 ? parts[1].toUpper() : QString();
  return appLanguagesFromLocale(LocaleId{parts.first().toLower(), {}, country});
}

std::optional<AppLanguages> appLanguagesFirstSupported(const QList<LocaleId>& locales) {
  for (const LocaleId& locale : locales) {
    if (auto member = appLanguagesFromLocale(locale)) return member;
  }
  return std::nullopt;
}

AppLanguages systemAppLanguage(const QList<LocaleId>& preferredLocales,
                               QStringView systemLocaleName) {
  if (auto preferred = appLanguagesFirstSupported(preferredLocales)) return *preferred;
  if (auto process = appLanguagesFromPosixLocale(systemLocaleName)) return *process;
  return AppLanguages::english;
}

// The locales and the name are taken by value so that they live in the coroutine while it waits
// for the setting.
QCoro::Task<AppLanguages> resolveAppLanguage(
    AppLanguageSetting& setting, QList<LocaleId> preferredLocales, QString systemLocaleName,
    std::function<void(const std::exception&)> onReadFailure) {
  try {
    // The call is inside the try as well as the wait, so an exception thrown before the task
    // exists is also reported. Both an empty result and a failed read go on to the system's
    // language.
    auto read = setting.appLanguage();
    if (auto stored = co_await std::move(read)) co_return *stored;
  } catch (const std::exception& error) {
    if (onReadFailure) onReadFailure(error);
  }
  co_return systemAppLanguage(preferredLocales, systemLocaleName);
}

}  // namespace vellora::l10n
