/*
 * Turns plain values about a media item into the text of the inspector's rows: file type,
 * dimensions, capture offset and where the item is kept. The functions hold no state and load
 * nothing, so a caller can run them again whenever a value arrives. A missing or unusable value
 * gives an empty optional or the plain date, never placeholder text.
 */
#include "app/views/inspector/inspector_texts.h"

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/date_format.h"
#include "app/l10n/number_format.h"
#include "app/l10n/number_locale.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace vellora::views {

// The sign is taken from the whole value before it is split, so an offset under an hour keeps it:
// -30 has 0 hours and gives "−0:30". Minutes appear only when not zero, padded to two digits: 345
// gives "+5:45".
QString formatUtcOffset(int minutes) {
  const int magnitude = std::abs(minutes);
  QString text = minutes < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
  text += QString::number(magnitude / 60);
  if (magnitude % 60 != 0) {
    text += QStringLiteral(":%1").arg(magnitude % 60, 2, 10, QChar(u'0'));
  }
  return text;
}

namespace {

// The text after the last `mark` when that mark is present, not first (for file names) and
// not last.
QString tailAfter(const QString& text, QChar mark, bool notFirst) {
  const qsizetype at = text.lastIndexOf(mark);
  // "clip." and, for file names, ".hidden" count as having no extension.
  if (at < 0 || at == text.size() - 1 || (notFirst && at == 0)) return {};
  return text.mid(at + 1);
}

}  // namespace

std::optional<QString> fileTypeLabel(const QString& name, const std::optional<QString>& mime) {
  QString extension = tailAfter(name, u'.', true);
  // The MIME type counts only when the name has no extension: "clip" with "video/quicktime" yields
  // "quicktime", which the table turns into MOV.
  if (extension.isEmpty() && mime) extension = tailAfter(*mime, u'/', false);
  if (extension.isEmpty()) return std::nullopt;
  const QString lower = extension.toLower();
  struct Alias {
    QStringView from;
    QStringView to;
  };
  static constexpr Alias kAliases[] = {
      {u"jpg", u"JPEG"},      {u"jpeg", u"JPEG"},     {u"jpe", u"JPEG"},       {u"tif", u"TIFF"},
      {u"tiff", u"TIFF"},     {u"quicktime", u"MOV"}, {u"x-m4v", u"M4V"},      {u"m4v", u"M4V"},
      {u"x-msvideo", u"AVI"}, {u"avi", u"AVI"},       {u"x-matroska", u"MKV"}, {u"mkv", u"MKV"},
      {u"3gpp", u"3GP"},      {u"3gp", u"3GP"},
  };
  for (const Alias& alias : kAliases) {
    if (lower == alias.from) return alias.to.toString();
  }
  // An extension outside the table is shown as it is, in capitals.
  return extension.toUpper();
}

std::optional<QString> dimensionsText(int width, int height, const l10n::AppLocalizations& texts,
                                      QStringView localeName) {
  if (width < 1 || height < 1) return std::nullopt;
  QString text = texts.inspectorDimensionsValue(l10n::formatCount(width, localeName),
                                                l10n::formatCount(height, localeName));
  // Both sides become doubles before the product, which could overflow an int.
  const double megapixels = double(width) * double(height) / 1e6;
  if (megapixels >= 0.1) {
    // Rounding to tenths comes before the choice of format, so 11.96 becomes 120 tenths and reads
    // "12", not "12.0"; 4032 × 3024 gives 122 tenths, "12.2".
    const double tenths = std::round(megapixels * 10);
    const QLocale locale(l10n::numberLocaleFor(localeName));
    const QString figure = std::fmod(tenths, 10) == 0 ? locale.toString(qint64(tenths / 10))
                                                      : locale.toString(tenths / 10, 'f', 1);
    text += QStringLiteral(" · ") + texts.inspectorMegapixels(figure);
  }
  return text;
}

QString dateWithOffset(const QString& date, std::optional<int> captureOffsetMin, int localOffsetMin,
                       const l10n::AppLocalizations& texts) {
  if (!captureOffsetMin || *captureOffsetMin == localOffsetMin) return date;
  return texts.inspectorTimeWithOffset(date, formatUtcOffset(*captureOffsetMin));
}

// The order of the checks decides the answer: cloud-only items come first, so they are never
// called missing, and an unavailable file is reported even when a cloud copy exists.
std::optional<QString> whereItIs(const WhereInputs& in, const l10n::AppLocalizations& texts) {
  const MediaCloudState* presence = in.presence;
  if (in.origin == library::MediaOrigin::cloud ||
      (presence && presence->location == library::MediaOrigin::cloud)) {
    if (presence && presence->deviceName)
      return texts.whereCloudOnlyFromDevice(*presence->deviceName);
    return texts.onlyInCloud();
  }
  if (in.info && !in.info->available) {
    // An unreachable root explains the absence of its files, so the file itself is called missing
    // only when its root is not in the set.
    if (in.unavailableRoots && in.unavailableRoots->contains(in.info->rootId)) {
      return texts.inspectorFolderUnreachable(in.info->rootName);
    }
    return texts.inspectorFileMissing();
  }
  if (presence && presence->location == library::MediaOrigin::both) {
    if (!presence->since) return texts.whereLocalAndCloud();
    const QString date =
        l10n::DateFormatter::forSkeleton(u"yMd", in.localeName).format(*presence->since);
    return texts.whereLocalAndCloudSince(date);
  }
  // Without a presence result nothing is known about a cloud copy, so the text says only that the
  // item is on this computer.
  if (in.info) return presence ? texts.whereLocalOnly() : texts.onThisComputer();
  return std::nullopt;
}

}  // namespace vellora::views
