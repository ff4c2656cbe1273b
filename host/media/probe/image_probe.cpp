// The image half of the probe: stored size, orientation, capture date with its zone offset and
// the camera's content identifier, read from the file's header and metadata without decoding a
// pixel. HEIF containers (HEIC, HEIF, AVIF) are read with libheif, everything else with exiv2.

#include "host/media/probe/apple_maker_note.h"
#include "host/media/probe/exiv2_io.h"
#include "host/media/probe/heif_orientation.h"
#include "host/media/probe/media_probe.h"
#include "host/media/probe/probe_file.h"
#include "host/media/thumbs/jpeg_markers.h"

#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <exception>
#include <vector>

namespace vellora::host::media {

namespace {

// EXIF tags the probe reads, by IFD and number (exiv2's names for some are recent).
constexpr std::uint16_t kOrientation = 0x0112;       // IFD0
constexpr std::uint16_t kDateTime = 0x0132;          // IFD0
constexpr std::uint16_t kDateTimeOriginal = 0x9003;  // EXIF IFD
constexpr std::uint16_t kOffsetTime = 0x9010;
constexpr std::uint16_t kOffsetTimeOriginal = 0x9011;
constexpr std::uint16_t kMakerNote = 0x927c;

// An EXIF block in a HEIF file larger than this is not read; real ones are a few kilobytes.
constexpr std::size_t kMaxHeifExifBytes = 16 * 1024 * 1024;

struct ImageFacts {
  std::optional<qint64> width;
  std::optional<qint64> height;
  // Set by containers that say how to turn the picture themselves (HEIF); the EXIF tag is
  // then not used.
  std::optional<qint64> orientation;
  Exiv2::ExifData exif;
};

void readJpegSize(ProbeFile& file, ImageFacts& facts) {
  const std::optional<thumbs::JpegFrame> frame =
      thumbs::readJpegFrame([&file](qint64 offset, char* out, qint64 count) {
        return file.readAt(offset, out, static_cast<std::size_t>(count));
      });
  if (!frame || frame->width <= 0 || frame->height <= 0) return;
  facts.width = frame->width;
  facts.height = frame->height;
}

std::optional<QString> asText(const Exiv2::Exifdatum& datum) {
  if (datum.typeId() != Exiv2::asciiString) return std::nullopt;
  std::string text = datum.toString();
  // Tags are NUL-terminated (and sometimes padded with NULs): the text ends at the first one.
  const auto nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return QString::fromStdString(text);
}

std::optional<qint64> asInteger(const Exiv2::Exifdatum& datum) {
  switch (datum.typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
      if (datum.count() < 1) return std::nullopt;
      return static_cast<qint64>(datum.toLong(0));
    default:
      return std::nullopt;
  }
}

// Reads the probe's keys out of what the decoder header and the EXIF block gave.
std::optional<QVariantMap> toMap(const ImageFacts& facts) {
  const Exiv2::Exifdatum* orientation = nullptr;
  const Exiv2::Exifdatum* tiffDate = nullptr;
  const Exiv2::Exifdatum* originalDate = nullptr;
  const Exiv2::Exifdatum* offset = nullptr;
  const Exiv2::Exifdatum* originalOffset = nullptr;
  const Exiv2::Exifdatum* makerNote = nullptr;
  auto keep = [](const Exiv2::Exifdatum*& slot, const Exiv2::Exifdatum& datum) {
    if (slot == nullptr) slot = &datum;
  };
  for (const Exiv2::Exifdatum& datum : facts.exif) {
    const std::string group = datum.groupName();
    if (group == "Image") {
      if (datum.tag() == kOrientation) keep(orientation, datum);
      if (datum.tag() == kDateTime) keep(tiffDate, datum);
    } else if (group == "Photo") {
      if (datum.tag() == kDateTimeOriginal) keep(originalDate, datum);
      if (datum.tag() == kOffsetTime) keep(offset, datum);
      if (datum.tag() == kOffsetTimeOriginal) keep(originalOffset, datum);
      if (datum.tag() == kMakerNote) keep(makerNote, datum);
    }
  }

  QVariantMap map;
  if (facts.width) map.insert(QStringLiteral("width"), *facts.width);
  if (facts.height) map.insert(QStringLiteral("height"), *facts.height);
  if (facts.orientation) {
    map.insert(QStringLiteral("orientation"), *facts.orientation);
  } else if (orientation != nullptr) {
    if (auto value = asInteger(*orientation)) map.insert(QStringLiteral("orientation"), *value);
  }
  // The capture date comes from the EXIF original date with its own offset; only without it
  // does the file's TIFF date stand in, with the EXIF offset of that date.
  const std::optional<QString> original = originalDate ? asText(*originalDate) : std::nullopt;
  const std::optional<QString> tiff = !original && tiffDate ? asText(*tiffDate) : std::nullopt;
  const Exiv2::Exifdatum* offsetSource = original ? originalOffset : offset;
  if (original || tiff) {
    map.insert(QStringLiteral("dateTime"), original ? *original : *tiff);
    if (offsetSource != nullptr) {
      if (auto text = asText(*offsetSource)) map.insert(QStringLiteral("offset"), *text);
    }
  }
  if (makerNote != nullptr && makerNote->size() > 0) {
    std::vector<Exiv2::byte> bytes(makerNote->size());
    makerNote->copy(bytes.data(), Exiv2::invalidByteOrder);
    if (auto id = appleContentIdentifier(bytes.data(), bytes.size())) {
      map.insert(QStringLiteral("contentId"), *id);
    }
  }
  if (map.isEmpty()) return std::nullopt;
  return map;
}

// exiv2 knows most still formats, camera raws included; its decoder header gives the size.
// Formats outside isStillImageType are not read at all.
void readWithExiv2(ProbeFile& file, ImageFacts& facts) {
  Exiv2::BasicIo::AutoPtr io(new Exiv2ProbeIo(file));
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
  if (image.get() == nullptr || !isStillImageType(image->imageType())) return;
  try {
    image->readMetadata();
  } catch (const std::exception&) {
    // A damaged file still gives what was read before the damage.
  }
  if (image->pixelWidth() > 0) facts.width = image->pixelWidth();
  if (image->pixelHeight() > 0) facts.height = image->pixelHeight();
  facts.exif = image->exifData();
  if (image->imageType() == Exiv2::ImageType::jpeg && (!facts.width || !facts.height)) {
    // exiv2 stops at a damaged segment before the frame header (an APP1 or APP2 block that
    // decoders skip by its length); the size is still there.
    readJpegSize(file, facts);
  }
}

struct HeifReader {
  ProbeFile* file;
  std::int64_t position = 0;

  static std::int64_t position_of(void* self) { return static_cast<HeifReader*>(self)->position; }
  static int read(void* data, size_t size, void* self) {
    auto* reader = static_cast<HeifReader*>(self);
    const std::int64_t got = reader->file->readAt(reader->position, data, size);
    if (got != static_cast<std::int64_t>(size)) return 1;
    reader->position += got;
    return 0;
  }
  static int seek(std::int64_t position, void* self) {
    auto* reader = static_cast<HeifReader*>(self);
    if (position < 0 || position > reader->file->size()) return 1;
    reader->position = position;
    return 0;
  }
  static heif_reader_grow_status wait(std::int64_t target, void* self) {
    return target > static_cast<HeifReader*>(self)->file->size()
               ? heif_reader_grow_status_size_beyond_eof
               : heif_reader_grow_status_size_reached;
  }
};

bool looksLikeHeif(ProbeFile& file) {
  std::uint8_t head[32];
  const std::int64_t got = file.readAt(0, head, sizeof head);
  if (got < 12) return false;
  const heif_filetype_result kind = heif_check_filetype(head, static_cast<int>(got));
  return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported ||
         kind == heif_filetype_maybe;
}

void readExifBlock(const heif_image_handle* handle, ImageFacts& facts) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return;
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size < 4 || size > kMaxHeifExifBytes) return;
  std::vector<std::uint8_t> block(size);
  if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return;
  // The block opens with the big-endian distance from there to the TIFF header.
  const std::uint64_t skip = std::uint64_t{block[0]} << 24 | std::uint64_t{block[1]} << 16 |
                             std::uint64_t{block[2]} << 8 | block[3];
  if (skip > size - 4) return;
  const std::size_t start = 4 + static_cast<std::size_t>(skip);
  try {
    Exiv2::ExifParser::decode(facts.exif, block.data() + start, static_cast<long>(size - start));
  } catch (const std::exception&) {
    facts.exif.clear();
  }
}

void readWithLibheif(ProbeFile& file, ImageFacts& facts) {
  HeifReader state{&file};
  heif_reader reader{};
  reader.reader_api_version = 1;
  reader.get_position = &HeifReader::position_of;
  reader.read = &HeifReader::read;
  reader.seek = &HeifReader::seek;
  reader.wait_for_file_size = &HeifReader::wait;

  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                      &heif_context_free);
  if (!context) return;
  if (heif_context_read_from_reader(context.get(), &reader, &state, nullptr).code !=
      heif_error_Ok) {
    return;
  }
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return;
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
      raw, &heif_image_handle_release);
  // The container's turn and mirror govern how the picture is shown (the decoder applies them;
  // an EXIF orientation inside says the same at best, and is not applied again). The stored
  // size is the shown size (after any crop) before a quarter turn.
  const int orientation = heifContainerOrientation(file).value_or(1);
  const bool quarterTurn = orientation >= 5;
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  if (width > 0 && height > 0) {
    facts.width = quarterTurn ? height : width;
    facts.height = quarterTurn ? width : height;
  }
  facts.orientation = orientation;
  readExifBlock(handle.get(), facts);
}

}  // namespace

std::optional<QVariantMap> probeImage(const QString& path, QDeadlineTimer deadline) {
  initialiseProbeLibraries();
  std::unique_ptr<ProbeFile> file = ProbeFile::open(path, deadline);
  if (!file) return std::nullopt;
  ImageFacts facts;
  try {
    if (looksLikeHeif(*file)) {
      readWithLibheif(*file, facts);
    } else {
      readWithExiv2(*file, facts);
    }
  } catch (const std::exception&) {
    return std::nullopt;  // not an image exiv2 knows, or unreadable from the start
  }
  if (file->expired()) return std::nullopt;
  return toMap(facts);
}

std::optional<int> storedOrientation(int fd, QDeadlineTimer deadline) {
  initialiseProbeLibraries();
  std::unique_ptr<ProbeFile> file = ProbeFile::duplicate(fd, deadline);
  if (!file) return std::nullopt;
  ImageFacts facts;
  try {
    readWithExiv2(*file, facts);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (file->expired()) return std::nullopt;
  const std::optional<QVariantMap> map = toMap(facts);
  if (!map || !map->contains(QStringLiteral("orientation"))) return std::nullopt;
  const qint64 value = map->value(QStringLiteral("orientation")).toLongLong();
  if (value < 1 || value > 8) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace vellora::host::media
