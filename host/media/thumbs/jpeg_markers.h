#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace vellora::host::thumbs {

// What a JPEG says about itself before its image data: the EXIF orientation and the embedded
// colour profile. Read with bounds checks from untrusted bytes; a malformed segment is
// skipped, never trusted.
struct JpegMarkers {
  int orientation = 1;    // 1 to 8; 1 when absent or malformed
  QByteArray iccProfile;  // empty when absent or incomplete
};

JpegMarkers readJpegMarkers(QByteArrayView jpeg);

// The orientation (tag 0x0112 of the first image directory) of a TIFF structure, as found in
// EXIF data after its "Exif\0\0" header; 1 when absent or malformed.
int tiffOrientation(QByteArrayView tiff);

}  // namespace vellora::host::thumbs
