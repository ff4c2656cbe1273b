#pragma once

// Media files for the probe's tests and benchmark, made with the libraries and tools the host
// itself depends on: Qt writes JPEG and PNG, vips the other still formats, exiv2 the EXIF
// blocks, libheif (with x265) the HEIC files, and the ffmpeg program the videos.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace vellora::testing::probe {

// The EXIF tags a fixture carries; absent members are not written.
struct Exif {
  std::optional<int> orientation;                 // IFD0 Orientation
  std::optional<std::string> dateTime;            // IFD0 DateTime
  std::optional<std::string> dateTimeOriginal;    // EXIF DateTimeOriginal
  std::optional<std::string> offsetTime;          // EXIF OffsetTime
  std::optional<std::string> offsetTimeOriginal;  // EXIF OffsetTimeOriginal
  std::optional<std::string> appleContentId;      // entry 17 of an Apple maker note
  std::optional<QByteArray> makerNote;            // raw maker note bytes (wins over the above)
};

bool hasExif(const Exif& exif);

// An Apple maker note ("Apple iOS" header, IFD at 14, offsets from the note's start) holding
// entry 17 as text.
QByteArray appleMakerNote(const std::string& contentId, bool bigEndian = true);

// The EXIF block as TIFF bytes (no "Exif" prefix), as exiv2 encodes it.
QByteArray encodeExif(const Exif& exif);

// A picture of `size` in the format that `path`'s extension names ("jpg", "png", "tif",
// "gif", "webp", "bmp"), with the EXIF tags written into it by exiv2 when there are any.
bool writeImage(const QString& path, QSize size, const Exif& exif = {});

// Writes the EXIF tags into an existing picture with exiv2 (JPEG, PNG, TIFF, WebP …).
bool writeExif(const QString& path, const Exif& exif);

// A HEIC file (HEVC; AV1 when `av1`, which makes an AVIF) of `size` encoded with libheif, with
// the EXIF block attached when there is one, and the container's turn and mirror ("irot",
// "imir") for `containerOrientation` (EXIF numbering).
bool writeHeic(const QString& path, QSize size, const Exif& exif = {}, bool av1 = false,
               int containerOrientation = 1);

// Runs the ffmpeg program with `arguments` (after "-y -loglevel error"); true when it succeeded.
bool runFfmpeg(const QStringList& arguments);

// A test-pattern clip of `size` and `seconds` (20 frames a second) encoded as MPEG-4 part 2
// (available in every FFmpeg build) into the container `path` names, with `extra` output options
// before the path.
bool writeClip(const QString& path, QSize size, double seconds, const QStringList& extra = {});

// A copy of `source` at `path` whose first video track is turned by `degrees` in the
// container's display matrix.
bool writeRotatedCopy(const QString& source, const QString& path, int degrees);

// Writes bytes to a file.
bool writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

}  // namespace vellora::testing::probe
