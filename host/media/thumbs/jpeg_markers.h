#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::host::thumbs {

// The frame header (SOFn) of a JPEG: the size and layout a decoder allocates for.
struct JpegFrame {
  struct Component {
    int horizontal = 1;  // sampling factors, 1 to 4
    int vertical = 1;
    bool operator==(const Component&) const = default;
  };
  int width = 0;
  int height = 0;  // 0 when a later DNL marker gives it, which our decoders do not read
  int precision = 8;
  bool progressive = false;
  std::vector<Component> components;
  bool operator==(const JpegFrame&) const = default;
};

// What a JPEG says about itself outside its image data. Read with bounds checks from untrusted
// bytes; a malformed segment is skipped, never trusted.
struct JpegMarkers {
  int orientation = 1;    // 1 to 8; 1 when absent or malformed
  QByteArray iccProfile;  // empty when absent or incomplete
  std::optional<JpegFrame> frame;
  int scans = 0;  // start-of-scan markers, counted up to kMaxJpegScans + 1
};

// More scans than this and a JPEG is not decoded: each scan is a pass over the whole picture,
// and files with thousands of them take minutes. libjpeg-turbo's own limit.
inline constexpr int kMaxJpegScans = 500;

JpegMarkers readJpegMarkers(QByteArrayView jpeg);

// The bytes of DCT coefficients that libjpeg keeps for the whole picture when it cannot
// decode scan by scan (progressive files, or sequential ones in several scans), at any
// output scale.
qint64 coefficientBytes(const JpegFrame& frame);

// True when a decoder may take the JPEG on: its frame is known and within the pixel cap, its
// scans within kMaxJpegScans, and the coefficients a multi-scan file needs within the memory
// cap. Every JPEG path checks this before its decoder allocates anything.
bool safeToDecode(const JpegMarkers& markers);

// Reads up to `count` bytes at `offset` into `out`: the number read, 0 at the end, -1 on an
// error.
using ReadAt = std::function<qint64(qint64 offset, char* out, qint64 count)>;

// The frame header of a JPEG read segment by segment through `read`, without reading the
// segments before it (a damaged EXIF or colour profile segment is stepped over by its length).
std::optional<JpegFrame> readJpegFrame(const ReadAt& read);

// The orientation (tag 0x0112 of the first image directory) of a TIFF structure, as found in
// EXIF data after its "Exif\0\0" header; 1 when absent or malformed.
int tiffOrientation(QByteArrayView tiff);

}  // namespace vellora::host::thumbs
