#include "app/l10n/number_locale.h"

#include <array>

namespace vellora::l10n {

namespace {

// The locales whose own number symbols the interface uses. A fixed list rather than what ICU
// knows: ICU carries Esperanto number data too, but Esperanto figures are written the French
// way here.
constexpr std::array<QStringView, 14> kNumberSymbolLocales{
    u"de", u"en", u"es", u"fi",    u"fr", u"it", u"ja",
    u"nl", u"pl", u"pt", u"pt_BR", u"ru", u"tr", u"uk",
};

}  // namespace

QString numberLocaleFor(QStringView localeName) {
  for (QStringView known : kNumberSymbolLocales) {
    if (localeName == known) return localeName.toString();
  }
  if (localeName.startsWith(u"eo")) return QStringLiteral("fr");
  return QStringLiteral("en");
}

}  // namespace vellora::l10n
