/*
 * Writes counts and byte sizes by joining digits from a QLocale with unit words from the core
 * texts. The functions taking a position look up the nearest scope's texts and pass them on with
 * their locale name, so words and digits agree. Quota sizes take their own path only for whole
 * gigabytes.
 */
#include "app/l10n/number_format.h"

#include "app/l10n/core/vellora_core_localizations.h"
#include "app/l10n/locale_id.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/l10n/number_locale.h"

#include <QLocale>

#include <algorithm>

namespace vellora::l10n {

namespace {

// The mapping comes first, so "eo" gets French number signs instead of QLocale's own choice.
QLocale numberLocale(QStringView localeName) {
  return QLocale(numberLocaleFor(localeName));
}

}  // namespace

QString formatCount(qint64 count, QStringView localeName) {
  return numberLocale(localeName).toString(count);
}

QString formatByteSize(qint64 bytes, const VelloraCoreLocalizations* texts,
                       QStringView localeName) {
  // Owns the English fallback, since texts is a raw pointer that must stay valid until the return.
  std::shared_ptr<const VelloraCoreLocalizations> english;
  if (!texts) {
    english = lookupVelloraCoreLocalizations(LocaleId{QStringLiteral("en"), {}, {}});
    texts = english.get();
    // The digits must switch to English along with the words.
    localeName = u"en";
  }
  const QLocale locale = numberLocale(localeName);
  const qint64 n = std::max<qint64>(bytes, 0);
  if (n < 1000) return texts->sizeBytes(locale.toString(n));
  // The limit follows the rounding: 999,499 shows as 999 kilobytes, while 999,500 would round up
  // to 1000 and so becomes 1.0 megabytes.
  if (n < 999'500) return texts->sizeKilobytes(locale.toString(double(n) / 1e3, 'f', 0));
  // Likewise 999,949,999 gives 999.9 megabytes, and one byte more gives 1.0 gigabytes instead of
  // 1000.0.
  if (n > 999'949'999) return texts->sizeGigabytes(locale.toString(double(n) / 1e9, 'f', 1));
  return texts->sizeMegabytes(locale.toString(double(n) / 1e6, 'f', 1));
}

QString formatByteSizeAt(qint64 bytes, const QObject* position) {
  const auto texts = LocalizationScope::lookup<VelloraCoreLocalizations>(position);
  if (!texts) return formatByteSize(bytes, nullptr, u"en");
  return formatByteSize(bytes, texts.get(), texts->localeName());
}

QString formatQuotaSize(qint64 bytes, const VelloraCoreLocalizations* texts,
                        QStringView localeName) {
  constexpr qint64 kGigabyte = 1'000'000'000;
  // The lower bound is needed because 0 also divides evenly. 2,000,000,000 goes on to give "2",
  // while 2,500,000,000 leaves a remainder and gets "2.5" from formatByteSize().
  if (bytes < kGigabyte || bytes % kGigabyte != 0) {
    return formatByteSize(bytes, texts, localeName);
  }
  std::shared_ptr<const VelloraCoreLocalizations> english;
  if (!texts) {
    english = lookupVelloraCoreLocalizations(LocaleId{QStringLiteral("en"), {}, {}});
    texts = english.get();
    localeName = u"en";
  }
  return texts->sizeGigabytes(formatCount(bytes / kGigabyte, localeName));
}

QString formatQuotaSizeAt(qint64 bytes, const QObject* position) {
  const auto texts = LocalizationScope::lookup<VelloraCoreLocalizations>(position);
  if (!texts) return formatQuotaSize(bytes, nullptr, u"en");
  return formatQuotaSize(bytes, texts.get(), texts->localeName());
}

}  // namespace vellora::l10n
