/*
 * Lets TurboJPEG, libheif and ffmpeg code the pictures, and builds by hand the bytes that carry
 * orientation, profile or preview around them. The little-endian helpers assemble small TIFF
 * directories, which serve as the EXIF block of a JPEG or HEIC and as the whole frame of a raw
 * file. Offsets and entry counts are written out, so adding a directory entry means changing its
 * count and whatever offset lies behind it. A failed JPEG encode is recorded as a test failure,
 * while the HEIC and MP4 writers answer false and leave the caller to fail or skip.
 */
#include "tests/host/thumbnails/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <libheif/heif.h>
#include <turbojpeg.h>

#include <cstring>

namespace vellora::testing::media {

namespace {

void put16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}
// Appends one 12-byte directory entry. TIFF wants a directory's entries in ascending tag order, so
// callers add them that way.
void putEntry(QByteArray& out, quint16 tag, quint16 type, quint32 count, quint32 value) {
  put16(out, tag);
  put16(out, type);
  put32(out, count);
  put32(out, value);  // SHORT values sit in the first two bytes (little-endian)
}

// A JPEG marker segment: FF, marker, big-endian length including itself, body.
QByteArray segment(uchar marker, const QByteArray& body) {
  QByteArray out;
  out.append(char(0xFF));
  out.append(char(marker));
  // The length counts its own two bytes but not the marker: the 32-byte EXIF body gives 34,
  // written 00 22. The field has 16 bits, so a body can hold at most 65533 bytes.
  const int length = static_cast<int>(body.size()) + 2;
  out.append(char(length >> 8));
  out.append(char(length & 0xFF));
  out.append(body);
  return out;
}

}  // namespace

QByteArray jpegBytes(const QImage& image, int orientation, const QByteArray& icc) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc =
      tjCompress2(handle, rgb.constBits(), rgb.width(), static_cast<int>(rgb.bytesPerLine()),
                  rgb.height(), TJPF_BGRX, &out, &size, TJSAMP_444, 95, 0);
  EXPECT_EQ(rc, 0);
  // The bytes are copied out before tjFree releases the buffer TurboJPEG allocated.
  QByteArray jpeg(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  tjFree(out);
  tjDestroy(handle);

  QByteArray segments;
  if (orientation != 0) {
    QByteArray exif("Exif\0\0", 6);
    exif.append("II*\0", 4);
    put32(exif, 8);
    put16(exif, 1);
    putEntry(exif, 0x0112, 3, 1, static_cast<quint32>(orientation));
    put32(exif, 0);
    segments.append(segment(0xE1, exif));
  }
  if (!icc.isEmpty()) {
    // The profile is marked as chunk 1 of 1, so it must fit into a single segment together with
    // this 14-byte prefix.
    QByteArray body("ICC_PROFILE\0", 12);
    body.append(char(1));
    body.append(char(1));
    body.append(icc);
    segments.append(segment(0xE2, body));
  }
  // The segments go directly behind the two-byte start-of-image marker, ahead of everything the
  // encoder wrote.
  return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray rawWithPreview(const QByteArray& previewJpeg, int orientation) {
  // Header, one directory of five entries, then the preview.
  QByteArray tiff("II*\0", 4);
  put32(tiff, 8);
  const quint32 entries = 5;
  // Header 8, entry count 2, five entries 60, next-directory link 4: the preview starts at byte
  // 74.
  const quint32 previewOffset = 8 + 2 + entries * 12 + 4;
  put16(tiff, entries);
  putEntry(tiff, 0x00FE, 4, 1, 1);  // NewSubfileType: reduced-resolution image
  putEntry(tiff, 0x0103, 3, 1, 6);  // Compression: JPEG
  putEntry(tiff, 0x0112, 3, 1, static_cast<quint32>(orientation));
  putEntry(tiff, 0x0201, 4, 1, previewOffset);  // JPEGInterchangeFormat
  putEntry(tiff, 0x0202, 4, 1, static_cast<quint32>(previewJpeg.size()));
  put32(tiff, 0);
  tiff.append(previewJpeg);
  return tiff;
}

bool writeHeic(const QString& path, const QImage& image, int containerOrientation,
               int exifOrientation) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code !=
      heif_error_Ok) {
    heif_context_free(context);
    return false;
  }
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_image* picture = nullptr;
  heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    &picture);
  heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < rgb.height(); ++y) {
    // Copied row by row because libheif chooses the stride, which may be wider than three bytes
    // per pixel.
    std::memcpy(plane + y * stride, rgb.constScanLine(y), static_cast<size_t>(rgb.width()) * 3);
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(containerOrientation);
  heif_image_handle* handle = nullptr;
  bool ok =
      heif_context_encode_image(context, picture, encoder, options, &handle).code == heif_error_Ok;
  // The EXIF block is attached to the handle that encoding returns, so this step sits between
  // encoding and writing the file.
  if (ok && exifOrientation != 0) {
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    put16(tiff, 1);
    putEntry(tiff, 0x0112, 3, 1, static_cast<quint32>(exifOrientation));
    put32(tiff, 0);
    ok = heif_context_add_exif_metadata(context, handle, tiff.constData(), int(tiff.size())).code ==
         heif_error_Ok;
  }
  ok = ok && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code ==
                 heif_error_Ok;
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_image_release(picture);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return ok;
}

bool writeMp4(const QString& path, int width, int height, bool quarterTurn) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg",
               {"-v", "error", "-f", "lavfi", "-i",
                QString("color=c=red:s=%1x%2:d=1,drawbox=x=0:y=0:w=%3:h=%2:color=blue:t=fill")
                    .arg(width)
                    .arg(height)
                    .arg(width / 2),
                "-c:v", "libx264", "-pix_fmt", "yuv420p", "-y", path});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return false;
  if (!quarterTurn) return true;
  // This ffmpeg cannot write a rotation, so the track header's matrix is set here: a quarter
  // turn clockwise, as phones record portrait video.
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = file.readAll();
  const qsizetype box = bytes.indexOf("tkhd");
  // The offsets below hold for a version 0 header with 32-bit times; version 1 has 64-bit fields
  // that would move the matrix.
  if (box < 0 || bytes[box + 4] != 0) return false;
  const qsizetype matrix = box + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 8 + 8;
  // Maps (x, y) to (height - y, x), so the top left corner lands top right and the blue left half
  // ends up on top. The entries are 16.16 fixed point except the last column, where 0x40000000 is
  // 1 in 2.30.
  const qint32 values[9] = {0, 0x10000, 0, -0x10000, 0, 0, height << 16, 0, 0x40000000};
  for (int i = 0; i < 9; ++i) qToBigEndian(values[i], bytes.data() + matrix + i * 4);
  file.seek(0);
  return file.write(bytes) == bytes.size();
}

// A failed assertion returns from this function only; the calling test runs on, already marked as
// failed.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

bool near(QColor actual, QColor expected, int tolerance) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace vellora::testing::media
