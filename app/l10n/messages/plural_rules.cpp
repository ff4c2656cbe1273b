#include "app/l10n/messages/plural_rules.h"

namespace vellora::l10n {

namespace {

// Counts are whole numbers, so only the integer branches of the CLDR rules matter here: the
// visible fraction digits (v) are always 0 and the compact exponent (e) is always 0.
PluralCategory slavicEast(quint64 n) {
  const quint64 mod10 = n % 10;
  const quint64 mod100 = n % 100;
  if (mod10 == 1 && mod100 != 11) return PluralCategory::one;
  if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14)) return PluralCategory::few;
  return PluralCategory::many;
}

PluralCategory polish(quint64 n) {
  if (n == 1) return PluralCategory::one;
  const quint64 mod10 = n % 10;
  const quint64 mod100 = n % 100;
  if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14)) return PluralCategory::few;
  return PluralCategory::many;
}

bool isMillions(quint64 n) {
  return n != 0 && n % 1000000 == 0;
}

}  // namespace

PluralCategory pluralCategory(QStringView localeName, qint64 count) {
  // The rules look at the absolute value; the minimum qint64 has no positive twin, so negate in
  // unsigned arithmetic.
  const quint64 n = count < 0 ? quint64(0) - quint64(count) : quint64(count);
  const qsizetype cut = localeName.indexOf(u'_');
  const QStringView language = cut < 0 ? localeName : localeName.left(cut);

  if (language == u"de" || language == u"en" || language == u"fi" || language == u"nl" ||
      language == u"tr") {
    return n == 1 ? PluralCategory::one : PluralCategory::other;
  }
  if (language == u"es" || language == u"it") {
    if (n == 1) return PluralCategory::one;
    return isMillions(n) ? PluralCategory::many : PluralCategory::other;
  }
  if (language == u"fr" || language == u"pt") {
    if (n <= 1) return PluralCategory::one;
    return isMillions(n) ? PluralCategory::many : PluralCategory::other;
  }
  if (language == u"pl") return polish(n);
  if (language == u"ru" || language == u"uk") return slavicEast(n);
  // ja has a single category; eo has no rules of its own here and gets the same.
  return PluralCategory::other;
}

QString selectPluralForm(qint64 count, QStringView localeName, PluralForms forms) {
  if (count == 0 && forms.zero) return std::move(*forms.zero);
  if (count == 1 && forms.one) return std::move(*forms.one);
  if (count == 2 && forms.two) return std::move(*forms.two);
  switch (pluralCategory(localeName, count)) {
    case PluralCategory::zero:
      if (forms.zero) return std::move(*forms.zero);
      break;
    case PluralCategory::one:
      if (forms.one && forms.oneShowsCount) return std::move(*forms.one);
      break;
    case PluralCategory::two:
      if (forms.two) return std::move(*forms.two);
      if (forms.few) return std::move(*forms.few);
      break;
    case PluralCategory::few:
      if (forms.few) return std::move(*forms.few);
      break;
    case PluralCategory::many:
      if (forms.many) return std::move(*forms.many);
      break;
    case PluralCategory::other:
      break;
  }
  return std::move(forms.other);
}

}  // namespace vellora::l10n
