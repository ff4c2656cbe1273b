#include "host/media/thumbs/jpeg_markers.h"

#include <map>

namespace vellora::host::thumbs {

namespace {

quint16 read16(const uchar* p, bool littleEndian) {
  return littleEndian ? static_cast<quint16>(p[0] | (p[1] << 8))
                      : static_cast<quint16>((p[0] << 8) | p[1]);
}

quint32 read32(const uchar* p, bool littleEndian) {
  return littleEndian ? (quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) |
                         (quint32(p[3]) << 24))
                      : ((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) |
                         quint32(p[3]));
}

}  // namespace

int tiffOrientation(QByteArrayView tiff) {
  const auto* data = reinterpret_cast<const uchar*>(tiff.data());
  const qsizetype size = tiff.size();
  if (size < 8) return 1;
  bool little;
  if (data[0] == 'I' && data[1] == 'I') {
    little = true;
  } else if (data[0] == 'M' && data[1] == 'M') {
    little = false;
  } else {
    return 1;
  }
  if (read16(data + 2, little) != 42) return 1;
  const quint32 directory = read32(data + 4, little);
  if (directory > static_cast<quint32>(size) - 2) return 1;
  const quint16 count = read16(data + directory, little);
  for (quint32 i = 0; i < count; ++i) {
    const quint64 entry = quint64(directory) + 2 + quint64(i) * 12;
    if (entry + 12 > static_cast<quint64>(size)) return 1;
    const uchar* e = data + entry;
    if (read16(e, little) != 0x0112) continue;
    // SHORT, one value, stored in the first two bytes of the value field.
    if (read16(e + 2, little) != 3 || read32(e + 4, little) != 1) return 1;
    const int value = read16(e + 8, little);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

JpegMarkers readJpegMarkers(QByteArrayView jpeg) {
  JpegMarkers markers;
  const auto* data = reinterpret_cast<const uchar*>(jpeg.data());
  const qsizetype size = jpeg.size();
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return markers;

  bool haveExif = false;
  std::map<int, QByteArray> iccChunks;  // sequence number (from 1) → bytes
  int iccChunkCount = 0;
  qsizetype at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) break;
    const uchar marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Markers without a length, then the start of scan or the end: nothing more to read.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const qsizetype length = read16(data + at + 2, false);
    if (length < 2 || at + 2 + length > size) break;
    const uchar* body = data + at + 4;
    const qsizetype bodySize = length - 2;
    if (marker == 0xE1 && !haveExif && bodySize >= 6 &&
        QByteArrayView(reinterpret_cast<const char*>(body), 6) == QByteArrayView("Exif\0\0", 6)) {
      haveExif = true;
      markers.orientation =
          tiffOrientation(QByteArrayView(reinterpret_cast<const char*>(body) + 6, bodySize - 6));
    } else if (marker == 0xE2 && bodySize >= 14 &&
               QByteArrayView(reinterpret_cast<const char*>(body), 12) ==
                   QByteArrayView("ICC_PROFILE\0", 12)) {
      const int sequence = body[12];
      const int count = body[13];
      if (sequence >= 1 && count >= 1 && sequence <= count &&
          (iccChunkCount == 0 || iccChunkCount == count)) {
        iccChunkCount = count;
        iccChunks.emplace(sequence,
                          QByteArray(reinterpret_cast<const char*>(body) + 14, bodySize - 14));
      }
    }
    at += 2 + length;
  }
  if (iccChunkCount > 0 && static_cast<int>(iccChunks.size()) == iccChunkCount) {
    for (const auto& [sequence, bytes] : iccChunks) markers.iccProfile += bytes;
  }
  return markers;
}

}  // namespace vellora::host::thumbs
