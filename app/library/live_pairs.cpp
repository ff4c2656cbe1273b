/*
 * Tells which still and video belong together, in two stages: a key made from the path, then what
 * was probed from both files.
 */
#include "app/library/live_pairs.h"

#include "app/library/media_files.h"

namespace vellora::library {

QString liveKey(QStringView relPath) {
  const qsizetype dot = relPath.lastIndexOf(u'.');
  const qsizetype slash = relPath.lastIndexOf(u'/');
  // A dot counts only after the last slash: "A/IMG_1.HEIC" gives "a/img_1", while "a.b/IMG" keeps
  // its whole path.
  return (dot > slash ? relPath.left(dot) : relPath).toString().toLower();
}

bool isLiveStill(QStringView relPath) {
  const QString ext = lowerCaseExtension(relPath);
  return ext == u"heic" || ext == u"heif" || ext == u"jpg" || ext == u"jpeg";
}

bool isLiveVideo(QStringView relPath) {
  return lowerCaseExtension(relPath) == u"mov";
}

bool isLivePair(const std::optional<MediaProbe>& still, const std::optional<MediaProbe>& video) {
  if (!video || !video->durationMs) return false;
  if (*video->durationMs < 1 || *video->durationMs > 5000) return false;
  // A missing identifier is no mismatch; the duration alone then decides.
  if (!still || !still->contentId || !video->contentId) return true;
  return *still->contentId == *video->contentId;
}

}  // namespace vellora::library
