/*
 * Sorts file names by extension against four fixed lists and derives the other answers from the
 * same text, without touching the disk. The tests on a path first reduce it to a lower-cased
 * extension, and the lists are written in lower case, so matching ignores case. Reading a
 * placeholder builds on the media-name test, and the MIME lookup settles its irregular extensions
 * before it falls back to the lists.
 */
#include "app/library/media_files.h"

#include <array>

namespace vellora::library {
namespace {

constexpr std::array<QStringView, 6> kCommonImages{u"jpg", u"jpeg", u"png",
                                                   u"gif", u"webp", u"bmp"};
constexpr std::array<QStringView, 5> kModernImages{u"tif", u"tiff", u"heic", u"heif", u"avif"};
constexpr std::array<QStringView, 10> kRawImages{u"dng", u"cr2", u"cr3", u"nef", u"arw",
                                                 u"raf", u"orf", u"rw2", u"pef", u"srw"};
// The same nine that the host probes as video.
constexpr std::array<QStringView, 9> kVideos{u"mp4",  u"m4v", u"mov", u"avi", u"mkv",
                                             u"webm", u"3gp", u"mts", u"m2ts"};

// Compares exactly, case included, so callers pass lower-cased text. An empty extension equals no
// entry, which is how a name without one counts as no media.
template <std::size_t N>
bool contains(const std::array<QStringView, N>& set, QStringView ext) {
  for (QStringView e : set) {
    if (e == ext) return true;
  }
  return false;
}

bool isImageExtension(QStringView ext) {
  return contains(kCommonImages, ext) || contains(kModernImages, ext) || contains(kRawImages, ext);
}

}  // namespace

QString lowerCaseExtension(QStringView path) {
  // In "a.b/c" the dot is at 1 and the slash at 3, so the dot belongs to the folder and the result
  // is empty. Without a slash the index is -1, and ".jpg" fails because 0 <= 0; a text with no dot
  // fails the same test.
  const qsizetype dot = path.lastIndexOf(u'.');
  const qsizetype slash = path.lastIndexOf(u'/');
  // The dot must come after the name's first character and must not end the text.
  if (dot <= slash + 1 || dot == path.size() - 1) return {};
  return path.mid(dot + 1).toString().toLower();
}

QString baseName(QStringView path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return (slash < 0 ? path : path.mid(slash + 1)).toString();
}

QString parentDir(QStringView path) {
  // A slash at 0, as in "/a.jpg", also gives an empty text, just like a name without a folder.
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash < 0 ? QString() : path.left(slash).toString();
}

bool isImageFile(QStringView path) {
  return isImageExtension(lowerCaseExtension(path));
}

bool isVideoFile(QStringView path) {
  return contains(kVideos, lowerCaseExtension(path));
}

bool isSupportedMediaFile(QStringView path) {
  const QString ext = lowerCaseExtension(path);
  return isImageExtension(ext) || contains(kVideos, ext);
}

bool isMediaFileName(QStringView name) {
  return !name.startsWith(u'.') && isSupportedMediaFile(name);
}

std::optional<QString> placeholderTarget(QStringView name) {
  constexpr QStringView kSuffix = u".icloud";
  // Nine is the leading dot, one character and the seven of the suffix. The length test keeps
  // ".icloud" itself out, where one dot would serve as both prefix and start of the suffix.
  if (name.size() < 9 || !name.startsWith(u'.') || !name.endsWith(kSuffix)) return std::nullopt;
  // For ".a.jpg.icloud" (13 characters) this takes 13 - 1 - 7 = 5 characters from index 1:
  // "a.jpg".
  const QStringView inner = name.mid(1, name.size() - 1 - kSuffix.size());
  if (!isMediaFileName(inner)) return std::nullopt;
  return inner.toString();
}

std::optional<QString> mimeTypeFor(QStringView name) {
  const QString ext = lowerCaseExtension(name);
  // Extensions whose MIME type is not simply prefix plus extension must be settled before the list
  // lookups below, which would turn "jpg" into "image/jpg" and "dng" into "image/x-dng".
  if (ext == u"jpg" || ext == u"jpeg") return QStringLiteral("image/jpeg");
  if (ext == u"tif" || ext == u"tiff") return QStringLiteral("image/tiff");
  if (ext == u"heic") return QStringLiteral("image/heic");
  if (ext == u"heif") return QStringLiteral("image/heif");
  if (ext == u"dng") return QStringLiteral("image/x-adobe-dng");
  if (ext == u"mov") return QStringLiteral("video/quicktime");
  if (ext == u"m4v") return QStringLiteral("video/x-m4v");
  if (ext == u"avi") return QStringLiteral("video/x-msvideo");
  if (ext == u"mkv") return QStringLiteral("video/x-matroska");
  if (ext == u"3gp") return QStringLiteral("video/3gpp");
  if (ext == u"mts" || ext == u"m2ts") return QStringLiteral("video/mp2t");
  if (contains(kCommonImages, ext) || contains(kModernImages, ext)) {
    return QStringLiteral("image/") + ext;
  }
  if (contains(kRawImages, ext)) return QStringLiteral("image/x-") + ext;
  if (contains(kVideos, ext)) return QStringLiteral("video/") + ext;
  return std::nullopt;
}

}  // namespace vellora::library
