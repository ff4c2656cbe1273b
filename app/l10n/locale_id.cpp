/*
 * Converts between language tags and LocaleId values, leaving the parsing and the replacement of
 * old codes to ICU. The list parser runs the single parser on each tag and keeps the order of
 * those that succeed.
 */
#include "app/l10n/locale_id.h"

#include <unicode/locid.h>

namespace vellora::l10n {

std::optional<LocaleId> LocaleId::fromLanguageTag(QStringView tag) {
  QByteArray bytes = tag.trimmed().toUtf8();
  bytes.replace('_', '-');
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(bytes.constData(), status);
  if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
  locale.canonicalize(status);
  if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
  // Only these three parts are copied, so the calendar extension of "en-US-u-ca-gregory" is
  // dropped here.
  LocaleId id{QString::fromLatin1(locale.getLanguage()), QString::fromLatin1(locale.getScript()),
              QString::fromLatin1(locale.getCountry())};
  // ICU accepts "und-US" without an error yet reports an empty language, which the status checks
  // let through.
  if (id.language.isEmpty()) return std::nullopt;
  return id;
}

QList<LocaleId> LocaleId::fromLanguageTags(const QStringList& tags) {
  QList<LocaleId> out;
  for (const QString& tag : tags) {
    if (auto id = fromLanguageTag(tag)) out.append(std::move(*id));
  }
  return out;
}

QString LocaleId::toString() const {
  QStringList parts;
  for (const QString* part : {&language, &script, &country}) {
    if (!part->isEmpty()) parts.append(*part);
  }
  return parts.join(u'_');
}

}  // namespace vellora::l10n
