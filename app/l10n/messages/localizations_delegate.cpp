/*
 * Supplies the error for a locale without texts and the test for known language codes.
 */
#include "app/l10n/messages/localizations_delegate.h"

namespace vellora::l10n {

namespace {

// A free function, because the base class needs the finished text before the error's own body
// runs. The result is UTF-8, which text() decodes again.
std::string unsupportedLocaleText(const QString& messageClass, const LocaleId& locale) {
  const QString text = messageClass +
                       QStringLiteral(".delegate failed to load unsupported locale \"") +
                       locale.toString() +
                       QStringLiteral(
                           "\". This is likely an issue with the localizations generation tool. "
                           "Please report this fault together with the configuration of the "
                           "message generator that was used.");
  return text.toStdString();
}

}  // namespace

UnsupportedLocaleError::UnsupportedLocaleError(const QString& messageClass, const LocaleId& locale)
    : std::invalid_argument(unsupportedLocaleText(messageClass, locale)) {}

// The whole string is compared: "pt" passes, "pt_BR" and "PT" do not. Pass the language part of a
// LocaleId, not its toString().
bool isInterfaceLanguageCode(QStringView languageCode) {
  static const char16_t* const kCodes[] = {u"de", u"en", u"eo", u"es", u"fi", u"fr", u"it",
                                           u"ja", u"nl", u"pl", u"pt", u"ru", u"tr", u"uk"};
  for (const char16_t* code : kCodes) {
    if (languageCode == QStringView(code)) return true;
  }
  return false;
}

}  // namespace vellora::l10n
