/*
 * Turns a media item into the short strings a tile shows and a screen reader speaks, and decides
 * whether a thumbnail can exist for it. Results depend only on the arguments and the library's own
 * file rules. The spoken label builds its video duration with formatClockDuration, so changing
 * that format also changes what is read aloud.
 */
#include "app/views/grid/tile_texts.h"

#include "app/kit/base/relative_date_formatter.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/media_bridge.h"
#include "app/library/media_files.h"

#include <QStringList>

#include <algorithm>

namespace vellora::views {

QString mediaTypeBadge(const QString& fileName) {
  const QString extension = library::lowerCaseExtension(fileName);
  // Compared with an already lower-cased extension, so new entries must be lower case to match.
  static const QStringList kTileTextsRaw = {u"dng"_qs, u"cr2"_qs, u"cr3"_qs, u"nef"_qs, u"arw"_qs,
                                            u"raf"_qs, u"orf"_qs, u"rw2"_qs, u"pef"_qs, u"srw"_qs};
  if (kTileTextsRaw.contains(extension)) return u"RAW"_qs;
  if (extension == u"jpg" || extension == u"jpeg") return u"JPEG"_qs;
  if (extension == u"tif" || extension == u"tiff") return u"TIFF"_qs;
  return extension.toUpper();
}

QString formatClockDuration(std::chrono::milliseconds duration) {
  // Clamped before the division. For example, 3,725,900 ms becomes 3725 s, then h = 1, m = 2 and 5
  // s left, which reads 1:02:05.
  const qint64 s = std::max<qint64>(0, duration.count()) / 1000;
  const qint64 h = s / 3600;
  const qint64 m = (s % 3600) / 60;
  const QString seconds = QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
  if (h == 0) return QStringLiteral("%1:%2").arg(m).arg(seconds);
  return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(seconds);
}

bool canShowThumbnail(const library::MediaEntry& item) {
  // Decided before the name is looked at, so a cloud item with an unsupported extension still
  // counts.
  if (item.origin() == library::MediaOrigin::cloud) return true;
  const QString name = item.name();
  return name.isEmpty() || library::MediaBridge::isSupportedFile(name);
}

QString tileAccessibilityLabel(const library::MediaEntry& item, bool isFavourite,
                               bool isUnavailable, const l10n::AppLocalizations& texts,
                               const kit::RelativeDateFormatter& dates) {
  const QString date = dates.formatDateTime(item.takenTime());
  QStringList parts;
  parts << (item.kind() == library::MediaKind::video
                ? texts.videoItemLabel(formatClockDuration(item.duration()), date)
                : texts.photoItemLabel(date));
  if (isFavourite) parts << texts.favoriteLabel();
  if (item.origin() == library::MediaOrigin::cloud) parts << texts.cloudOnlyPhrase();
  if (isUnavailable) parts << texts.unavailableTag();
  return parts.join(u", "_qs);
}

}  // namespace vellora::views
