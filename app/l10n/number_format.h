#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

class QObject;

namespace vellora::l10n {

class VelloraCoreLocalizations;

// Numbers and sizes as the interface writes them, in the number locale of an interface locale
// name (numberLocaleFor). UI thread only where a position is read.

// A whole number with the locale's grouping ("1,234" in English, "1.234" in German).
QString formatCount(qint64 count, QStringView localeName);

// A byte count in decimal units with the core family's unit words: below 1000 in bytes, below
// 999,500 in kilobytes without a fraction, above 999,949,999 in gigabytes, else in megabytes,
// both with one fraction digit; a negative count reads as 0. Without `texts`, English.
QString formatByteSize(qint64 bytes, const VelloraCoreLocalizations* texts, QStringView localeName);
// The same in the language of the localization scope around `position` (English without one).
QString formatByteSizeAt(qint64 bytes, const QObject* position);

// A storage quota: a whole number of gigabytes (at least one) without a fraction ("2 GB"),
// anything else as formatByteSize.
QString formatQuotaSize(qint64 bytes, const VelloraCoreLocalizations* texts,
                        QStringView localeName);
QString formatQuotaSizeAt(qint64 bytes, const QObject* position);

}  // namespace vellora::l10n
