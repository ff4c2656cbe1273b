/*
 * Walks the marker segments of a JPEG without decoding it, and judges from them whether a decoder
 * may take the file on. `readJpegMarkers` goes through a file held in memory, stepping over the
 * compressed data of each scan, and gathers frame, scan count, orientation and colour profile.
 * `readJpegFrame` fetches small pieces through a callback and stops at the first frame header. A
 * walk that meets damage ends there and keeps what it has, so `safeToDecode` must treat a missing
 * frame as a refusal.
 */
#include "host/media/thumbs/jpeg_markers.h"

#include "host/media/thumbs/picture.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace vellora::host::thumbs {

namespace {

// The caller must have made sure that two bytes are there. JPEG's own fields are big-endian; only
// the TIFF code passes a varying order. The bytes 01 12 read as 0x0112 big-endian and as 0x1201
// little-endian.
quint16 read16(const uchar* p, bool littleEndian) {
  return littleEndian ? static_cast<quint16>(p[0] | (p[1] << 8))
                      : static_cast<quint16>((p[0] << 8) | p[1]);
}

quint32 read32(const uchar* p, bool littleEndian) {
  // Each byte is widened to unsigned first: a top byte of 0x80 or more, shifted by 24, would not
  // fit an int.
  return littleEndian ? (quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) |
                         (quint32(p[3]) << 24))
                      : ((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) |
                         quint32(p[3]));
}

bool isFrameMarker(uchar marker) {
  // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length.
bool isBareMarker(uchar marker) {
  // Taking the two bytes after one of these as a length would send the walk to a wrong offset.
  return marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// `body` starts after the length field: precision, height, width and component count take 6 bytes,
// then each component takes 3. Three components thus need 15 bytes.
std::optional<JpegFrame> parseFrame(uchar marker, const uchar* body, qsizetype size) {
  if (size < 6) return std::nullopt;
  JpegFrame frame;
  frame.precision = body[0];
  frame.height = read16(body + 1, false);
  frame.width = read16(body + 3, false);
  frame.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
  const int count = body[5];
  if (count < 1 || size < 6 + 3 * count) return std::nullopt;
  for (int i = 0; i < count; ++i) {
    // Two factors share the byte: 0x21 is 2 across and 1 down. Zero must not pass, because
    // `coefficientBytes` divides by these factors when it rounds up.
    const uchar sampling = body[6 + 3 * i + 1];
    const JpegFrame::Component component{sampling >> 4, sampling & 0x0F};
    if (component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1 ||
        component.vertical > 4) {
      return std::nullopt;
    }
    frame.components.push_back(component);
  }
  return frame;
}

// The offset of the marker that ends the entropy-coded data starting at `at`: in that data a
// 0xFF byte is followed by a stuffed 0x00, a restart marker or another 0xFF.
qsizetype skipEntropyData(const uchar* data, qsizetype size, qsizetype at) {
  while (at < size) {
    const auto* next = static_cast<const uchar*>(std::memchr(data + at, 0xFF, size - at));
    // A 0xFF in the last byte has no successor to tell what it is, so the data counts as running
    // to the end.
    if (next == nullptr || next + 1 >= data + size) return size;
    at = next - data;
    const uchar after = data[at + 1];
    if (after == 0x00 || (after >= 0xD0 && after <= 0xD7)) {
      at += 2;
    } else if (after == 0xFF) {
      // Moves by one byte only, since the second 0xFF may itself open the marker: for FF FF D9 the
      // offset of the second FF is returned.
      at += 1;
    } else {
      return at;
    }
  }
  return size;
}

}  // namespace

qint64 coefficientBytes(const JpegFrame& frame) {
  int maxH = 1;
  int maxV = 1;
  for (const auto& c : frame.components) {
    maxH = std::max(maxH, c.horizontal);
    maxV = std::max(maxV, c.vertical);
  }
  const auto roundUp = [](qint64 value, qint64 multiple) {
    return (value + multiple - 1) / multiple * multiple;
  };
  // For 1920 × 1080 with factors 2×2, 1×1 and 1×1, the first component has 240 × 135 blocks,
  // rounded up to 240 × 136, and the others 120 × 68 each: 4,177,920 + 2 × 1,044,480 = 6,266,880
  // bytes. Sides of 16 bits and at most 255 components keep the sum far inside qint64.
  qint64 total = 0;
  for (const auto& c : frame.components) {
    // As libjpeg sizes its whole-picture coefficient arrays: blocks of 8 × 8 per component,
    // rounded up to whole sampling units, 64 coefficients of 2 bytes each.
    const qint64 across = (qint64{frame.width} * c.horizontal + maxH * 8 - 1) / (maxH * 8);
    const qint64 down = (qint64{frame.height} * c.vertical + maxV * 8 - 1) / (maxV * 8);
    total += roundUp(across, c.horizontal) * roundUp(down, c.vertical) * 128;
  }
  return total;
}

bool safeToDecode(const JpegMarkers& markers) {
  if (!markers.frame || !withinPixelCap(markers.frame->width, markers.frame->height)) {
    return false;
  }
  if (markers.scans > kMaxJpegScans) return false;
  // A sequential file with one scan can be decoded a few rows at a time. Progressive or multi-scan
  // files need the coefficients of the whole picture in memory until the last scan, so only they
  // are held to the memory limit.
  const bool wholePicture = markers.frame->progressive || markers.scans > 1;
  return !wholePicture || coefficientBytes(*markers.frame) <= kMaxDecodeBytes;
}

std::optional<JpegFrame> readJpegFrame(const ReadAt& read) {
  uchar head[4];
  if (read(0, reinterpret_cast<char*>(head), 2) != 2 || head[0] != 0xFF || head[1] != 0xD8) {
    return std::nullopt;
  }
  qint64 at = 2;
  // A frame header follows a handful of segments; a file of nothing but tiny segments is not
  // walked to its end.
  for (int segments = 0; segments < 4096; ++segments) {
    // Marker and length are fetched together. After a fill byte or a bare marker the last bytes
    // are not a length; they are dropped and read again from the new offset.
    if (read(at, reinterpret_cast<char*>(head), 4) != 4 || head[0] != 0xFF) return std::nullopt;
    const uchar marker = head[1];
    if (marker == 0xFF) {
      at += 1;
      continue;
    }
    if (isBareMarker(marker)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // image data before any frame
    const qint64 length = read16(head + 2, false);
    // The length includes its own two bytes, so less than 2 is invalid and would make the body
    // size negative. With a length of 16 at offset 2, the next marker is at 20.
    if (length < 2) return std::nullopt;
    if (isFrameMarker(marker)) {
      QByteArray body(static_cast<qsizetype>(length - 2), Qt::Uninitialized);
      if (read(at + 4, body.data(), body.size()) != body.size()) return std::nullopt;
      return parseFrame(marker, reinterpret_cast<const uchar*>(body.constData()), body.size());
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// Looks through the first directory for tag 0x0112. Whatever is malformed, absent or outside 1 to
// 8 gives 1, which means upright.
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
  // Written as a subtraction because `directory + 2` could wrap round in 32 bits; `size` is at
  // least 8 here, so the right side cannot go below zero.
  if (directory > static_cast<quint32>(size) - 2) return 1;
  const quint16 count = read16(data + directory, little);
  for (quint32 i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 1 starts at 22.
    // The sum is done in 64 bits so that a large offset cannot wrap past the check below.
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
    if (isBareMarker(marker)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9) break;
    const qsizetype length = read16(data + at + 2, false);
    // A segment must lie wholly inside the buffer, which lets the branches below rely on
    // `bodySize` alone.
    if (length < 2 || at + 2 + length > size) break;
    const uchar* body = data + at + 4;
    const qsizetype bodySize = length - 2;
    if (marker == 0xDA) {
      // Every scan is counted, so that no decoder starts on a file with thousands of them.
      if (++markers.scans > kMaxJpegScans) break;
      at = skipEntropyData(data, size, at + 2 + length);
      continue;
    }
    // The first frame header that parses is kept; after one that does not, a later one is still
    // tried.
    if (isFrameMarker(marker) && !markers.frame) {
      markers.frame = parseFrame(marker, body, bodySize);
    } else if (marker == 0xE1 && !haveExif && bodySize >= 6 &&
               QByteArrayView(reinterpret_cast<const char*>(body), 6) ==
                   QByteArrayView("Exif\0\0", 6)) {
      // Set before parsing, so a second Exif segment is ignored even when the first holds no
      // usable orientation.
      haveExif = true;
      markers.orientation =
          tiffOrientation(QByteArrayView(reinterpret_cast<const char*>(body) + 6, bodySize - 6));
    } else if (marker == 0xE2 && bodySize >= 14 &&
               QByteArrayView(reinterpret_cast<const char*>(body), 12) ==
                   QByteArrayView("ICC_PROFILE\0", 12)) {
      const int sequence = body[12];
      const int count = body[13];
      // A segment holds at most 65,519 profile bytes, so larger profiles come in numbered chunks.
      // The first valid chunk fixes the total, chunks that disagree are dropped, and of two with
      // the same number `emplace` keeps the earlier.
      if (sequence >= 1 && count >= 1 && sequence <= count &&
          (iccChunkCount == 0 || iccChunkCount == count)) {
        iccChunkCount = count;
        iccChunks.emplace(sequence,
                          QByteArray(reinterpret_cast<const char*>(body) + 14, bodySize - 14));
      }
    }
    at += 2 + length;
  }
  // The numbers are distinct and lie in 1 to the total, so an equal count proves that none is
  // missing. Chunks 1 and 3 of 3 leave the profile empty. The map's order joins them correctly
  // however they were stored.
  if (iccChunkCount > 0 && static_cast<int>(iccChunks.size()) == iccChunkCount) {
    for (const auto& [sequence, bytes] : iccChunks) markers.iccProfile += bytes;
  }
  return markers;
}

}  // namespace vellora::host::thumbs
