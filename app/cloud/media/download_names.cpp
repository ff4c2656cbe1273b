/*
 * Turns a catalog record into a file name: the recorded name is cut down to its last path part,
 * and a missing stem or extension is filled in from the record's kind, MIME type and content id.
 */
#include "app/cloud/media/download_names.h"

#include <algorithm>

namespace vellora::cloud {
namespace {

QString downloadExtensionOf(const database::CatalogMedia& record) {
  static const std::pair<const char*, const char*> kByMime[] = {
      {"image/jpeg", "jpg"},        {"image/heic", "heic"},     {"image/heif", "heic"},
      {"image/png", "png"},         {"image/webp", "webp"},     {"image/gif", "gif"},
      {"image/x-adobe-dng", "dng"}, {"video/quicktime", "mov"}, {"video/mp4", "mp4"},
  };
  for (const auto& [mime, extension] : kByMime) {
    if (record.mime == QLatin1String(mime)) return QLatin1String(extension);
  }
  // The match above is exact, so an unlisted type or one in upper case falls back on the kind.
  return record.kind == database::CloudMediaKind::video ? QStringLiteral("mp4")
                                                        : QStringLiteral("bin");
}

}  // namespace

QString cleanCloudFileName(const QString& name) {
  // lastIndexOf gives -1 when nothing is found, so the later separator wins: "a/b\c.jpg" becomes
  // "c.jpg".
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  QString last = cut < 0 ? name : name.mid(cut + 1);
  last.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
  last = last.trimmed();
  // Tested after trimming, so " .. " is caught too.
  if (last == u"." || last == u"..") return {};
  return last;
}

QString downloadFileName(const database::CatalogMedia& record, const QString& contentId) {
  QString base = cleanCloudFileName(record.name);
  if (!base.isEmpty() && base.contains(u'.')) return base;
  if (base.isEmpty()) {
    const bool video = record.kind == database::CloudMediaKind::video;
    base =
        QLatin1String(video ? "VID" : "IMG") + u'_' +
        (database::isCatalogContentId(contentId) ? contentId.left(12) : QStringLiteral("Vellora"));
  }
  return base + u'.' + downloadExtensionOf(record);
}

}  // namespace vellora::cloud
