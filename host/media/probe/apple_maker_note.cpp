/*
 * Finds one text entry in a table of 12-byte entries whose byte order the data itself names. The
 * header is checked first, then the entries are walked in turn, and an offset is tested against
 * the size before it is followed.
 */
#include "host/media/probe/apple_maker_note.h"

#include <cstring>

namespace vellora::host::media {

namespace {

constexpr char kSignature[] = "Apple iOS";  // followed by a NUL, within the 10 bytes
constexpr std::size_t kSignatureSize = sizeof(kSignature);
constexpr std::size_t kByteOrderAt = 12;
constexpr std::size_t kIfdAt = 14;
constexpr std::size_t kEntrySize = 12;
constexpr std::uint16_t kContentIdentifierTag = 17;
constexpr std::uint16_t kAsciiType = 2;

// Checks no bounds: callers must know that the two or four bytes from `at` lie inside `data`.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  bool bigEndian;

  std::uint16_t u16(std::size_t at) const {
    return bigEndian ? static_cast<std::uint16_t>(data[at] << 8 | data[at + 1])
                     : static_cast<std::uint16_t>(data[at + 1] << 8 | data[at]);
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t b0 = data[at], b1 = data[at + 1], b2 = data[at + 2], b3 = data[at + 3];
    return bigEndian ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
  }
};

}  // namespace

std::optional<QString> appleContentIdentifier(const std::uint8_t* data, std::size_t size) {
  // Sixteen bytes reach just past the entry count, so the header and the count can be read without
  // further checks.
  if (data == nullptr || size < kIfdAt + 2) return std::nullopt;
  if (std::memcmp(data, kSignature, kSignatureSize) != 0) return std::nullopt;
  Reader in{data, size, false};
  if (data[kByteOrderAt] == 'M' && data[kByteOrderAt + 1] == 'M') {
    in.bigEndian = true;
  } else if (!(data[kByteOrderAt] == 'I' && data[kByteOrderAt + 1] == 'I')) {
    return std::nullopt;
  }

  const std::size_t count = in.u16(kIfdAt);
  const std::size_t first = kIfdAt + 2;
  // Only the entries that lie wholly inside the note are read.
  const std::size_t fitting = (size - first) / kEntrySize;
  // In a note of 40 bytes, (40 - 16) / 12 = 2 entries fit, so a count of 500 still ends after two.
  for (std::size_t i = 0; i < count && i < fitting; ++i) {
    const std::size_t entry = first + i * kEntrySize;
    if (in.u16(entry) != kContentIdentifierTag) continue;
    if (in.u16(entry + 2) != kAsciiType) return std::nullopt;
    const std::size_t length = in.u32(entry + 4);
    std::size_t at = entry + 8;  // up to four bytes sit in the entry itself
    if (length > 4) {
      at = in.u32(entry + 8);
      // Subtracting after the first test cannot wrap: size 100 and at 90 leave 10 bytes, so a
      // length of 20 is refused.
      if (at > size || length > size - at) return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(data + at);
    // Stops at a NUL or at `length`, so the text need not be terminated.
    const std::size_t end = ::strnlen(text, length);
    return QString::fromUtf8(text, static_cast<qsizetype>(end));
  }
  return std::nullopt;
}

}  // namespace vellora::host::media
