#pragma once

#include "app/core/value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vellora::l10n {

// A locale as the interface sees it: a language code, optional script and country codes.
// Unlike QLocale it keeps "pt" without a country (QLocale would make it pt_BR). A value record.
struct LocaleId {
  QString language;  // "pt", "de", "eo"
  QString script;    // "Latn", or empty
  QString country;   // "BR", "001", or empty

  // Parses a BCP 47 tag ("pt-Latn-BR", "en-US-u-ca-gregory"; "_" is read as "-") through ICU,
  // with obsolete and three-letter language codes replaced by their current ones ("iw" -> "he",
  // "deu" -> "de"). Nothing when the tag has no language.
  static std::optional<LocaleId> fromLanguageTag(QStringView tag);

  // Parses each tag of a preference list, most preferred first, dropping those without a
  // language.
  static QList<LocaleId> fromLanguageTags(const QStringList& tags);

  // Language, script and country joined by "_", empty parts left out: "pt_BR", "zh_Hant_TW".
  QString toString() const;

  auto fields() const { return std::tie(language, script, country); }
  VELLORA_VALUE(LocaleId)
};

}  // namespace vellora::l10n
