#pragma once

#include "app/l10n/locale_id.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <stdexcept>
#include <typeindex>

namespace vellora::l10n {

// One kind of text a localization scope can load (a message family, or the toolkit's own texts).
// Delegates are immutable and live as long as any scope that holds them.
class LocalizationsDelegate {
 public:
  virtual ~LocalizationsDelegate() = default;

  // The type of the object `load` returns; a scope keeps one loaded object per type.
  virtual std::type_index type() const = 0;
  // Whether this delegate has texts for `locale`.
  virtual bool isSupported(const LocaleId& locale) const = 0;
  // The texts for `locale`. Everything is compiled in, so this returns at once and never waits
  // on disk or network; it throws UnsupportedLocaleError for a locale it does not support.
  virtual std::shared_ptr<const void> load(const LocaleId& locale) const = 0;
};

// Raised by a family lookup asked for a language it has no class for.
class UnsupportedLocaleError : public std::invalid_argument {
 public:
  UnsupportedLocaleError(const QString& messageClass, const LocaleId& locale);
  QString text() const { return QString::fromUtf8(what()); }
};

// True for the fourteen language codes with a language class: de en eo es fi fr it ja nl pl pt
// ru tr uk (Brazilian Portuguese is "pt" with a country). Exact and case-sensitive.
bool isInterfaceLanguageCode(QStringView languageCode);

}  // namespace vellora::l10n
