/*
 * Pins down the rules that decide from a name alone whether a file is media, with no file touched
 * on disk. A table runs each name through the extension, image, video and MIME helpers together,
 * so they cannot drift apart; the other tests cover hidden names, .icloud placeholders and path
 * splitting.
 */
#include "app/library/media_files.h"
#include "app/library/media_bridge.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vellora::library;

namespace {

struct NameCase {
  const char* name;
  const char* extension;
  bool image;
  bool video;
  // Empty for names that are neither image nor video.
  std::optional<const char*> mime;
};

TEST(MediaFiles, NamesAreRecognisedByTheirExtension) {
  const NameCase cases[] = {
      {"DSC.JPG", "jpg", true, false, "image/jpeg"},
      {"a/b/c.jpeg", "jpeg", true, false, "image/jpeg"},
      {"clip.MTS", "mts", false, true, "video/mp2t"},
      {"clip.m2ts", "m2ts", false, true, "video/mp2t"},
      {"raw.CR3", "cr3", true, false, "image/x-cr3"},
      {"raw.dng", "dng", true, false, "image/x-adobe-dng"},
      {"movie.mp4", "mp4", false, true, "video/mp4"},
      {"movie.webm", "webm", false, true, "video/webm"},
      {"movie.mov", "mov", false, true, "video/quicktime"},
      {"still.heic", "heic", true, false, "image/heic"},
      {"still.avif", "avif", true, false, "image/avif"},
      {"scan.tif", "tif", true, false, "image/tiff"},
      {"notes.txt", "txt", false, false, std::nullopt},
      {".jpg", "", false, false, std::nullopt},             // a hidden name has no extension
      {"folder/.jpg", "", false, false, std::nullopt},      // nor inside a folder
      {"photo.", "", false, false, std::nullopt},           // a trailing dot
      {"2024.trip/photo", "", false, false, std::nullopt},  // the dot lies in a folder name
      {"README", "", false, false, std::nullopt},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(lowerCaseExtension(name), QString::fromUtf8(c.extension));
    EXPECT_EQ(isImageFile(name), c.image);
    EXPECT_EQ(isVideoFile(name), c.video);
    // The bridge must accept exactly the names that count as image or video, so a format added to
    // one side only fails here.
    EXPECT_EQ(MediaBridge::isSupportedFile(name), c.image || c.video);
    EXPECT_EQ(mimeTypeFor(name),
              c.mime ? std::optional<QString>(QString::fromUtf8(*c.mime)) : std::nullopt);
  }
}

// The first two names differ only in the leading dot, so that dot alone rules the second one out.
TEST(MediaFiles, HiddenNamesAreNoMedia) {
  EXPECT_TRUE(isMediaFileName(QStringLiteral("IMG_1.HEIC")));
  EXPECT_FALSE(isMediaFileName(QStringLiteral(".IMG_1.HEIC")));
  EXPECT_FALSE(isMediaFileName(QStringLiteral("IMG_1.xmp")));
}

// The leading dot and the .icloud ending are removed, and what is left must itself be a visible
// media name. So ".a.mov.icloud" gives "a.mov", while "..hidden.jpg.icloud" leaves ".hidden.jpg",
// which is hidden and gives nothing.
TEST(MediaFiles, PlaceholdersStandForTheirMediaFile) {
  EXPECT_EQ(placeholderTarget(QStringLiteral(".IMG_0001.HEIC.icloud")),
            QStringLiteral("IMG_0001.HEIC"));
  EXPECT_EQ(placeholderTarget(QStringLiteral(".a.mov.icloud")), QStringLiteral("a.mov"));
  EXPECT_EQ(placeholderTarget(QStringLiteral("..icloud")), std::nullopt);  // empty inner name
  EXPECT_EQ(placeholderTarget(QStringLiteral(".notes.txt.icloud")), std::nullopt);
  EXPECT_EQ(placeholderTarget(QStringLiteral("..hidden.jpg.icloud")), std::nullopt);
  EXPECT_EQ(placeholderTarget(QStringLiteral("IMG.jpg.icloud")), std::nullopt);  // not hidden
  EXPECT_EQ(placeholderTarget(QStringLiteral(".IMG.jpg")), std::nullopt);
}

TEST(MediaFiles, NamesSplitAtTheLastSlash) {
  EXPECT_EQ(baseName(QStringLiteral("a/b/c.jpg")), QStringLiteral("c.jpg"));
  EXPECT_EQ(baseName(QStringLiteral("c.jpg")), QStringLiteral("c.jpg"));
  EXPECT_EQ(parentDir(QStringLiteral("a/b/c.jpg")), QStringLiteral("a/b"));
  // A name without a slash has an empty parent. QString treats null and empty as equal, so this
  // does not tell which of them is returned.
  EXPECT_EQ(parentDir(QStringLiteral("c.jpg")), QString());
}

}  // namespace
