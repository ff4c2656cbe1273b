#include "host/media/probe/heif_orientation.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vellora::host::media {

namespace {

// A "meta" box larger than this is not read; real ones hold a few kilobytes of item tables.
constexpr std::uint64_t kMaxMetaBytes = 4 * 1024 * 1024;
// Top-level boxes looked at before "meta" ("ftyp" comes first, "meta" next in practice).
constexpr int kMaxTopLevelBoxes = 64;

std::uint32_t fourcc(const char (&code)[5]) {
  return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
         std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

// Reads big-endian values inside [position, end) of a buffer; every read past the end fails.
struct Cursor {
  const std::uint8_t* data;
  std::size_t position;
  std::size_t end;

  bool has(std::size_t count) const { return count <= end - position; }
  bool read(std::uint64_t& value, std::size_t bytes) {
    if (!has(bytes)) return false;
    value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | data[position + i];
    position += bytes;
    return true;
  }
};

struct Box {
  std::uint32_t type = 0;
  std::size_t body = 0;  // offset of the body in the buffer
  std::size_t end = 0;   // offset just past the box
};

// The next child box inside the cursor's range, the cursor moved past it.
bool nextBox(Cursor& cursor, Box& box) {
  const std::size_t start = cursor.position;
  std::uint64_t size = 0, type = 0;
  if (!cursor.read(size, 4) || !cursor.read(type, 4)) return false;
  if (size == 1 && !cursor.read(size, 8)) return false;
  if (size == 0) size = cursor.end - start;  // runs to the end of its parent
  const std::size_t header = cursor.position - start;
  if (size < header || size > cursor.end - start) return false;
  box = {std::uint32_t(type), cursor.position, start + std::size_t(size)};
  cursor.position = box.end;
  return true;
}

// The D4 element "mirror left to right when `mirrored`, then turn `turns` quarters clockwise".
struct Turn {
  int turns = 0;
  bool mirrored = false;

  void rotateAnticlockwise(int quarters) { turns = (turns + 4 - quarters % 4) % 4; }
  // About a vertical axis: left and right swap; about a horizontal one: top and bottom.
  void mirror(bool verticalAxis) {
    turns = ((verticalAxis ? 0 : 2) + 4 - turns) % 4;
    mirrored = !mirrored;
  }
  int exifOrientation() const {
    static constexpr int kPlain[4] = {1, 6, 3, 8};
    static constexpr int kMirrored[4] = {2, 7, 4, 5};
    return mirrored ? kMirrored[turns] : kPlain[turns];
  }
};

// The whole "meta" box, from the top-level boxes of the file.
std::optional<std::vector<std::uint8_t>> readMeta(ProbeFile& file) {
  std::int64_t offset = 0;
  for (int i = 0; i < kMaxTopLevelBoxes && offset < file.size(); ++i) {
    std::uint8_t header[16];
    const std::int64_t got = file.readAt(offset, header, sizeof header);
    if (got < 8) return std::nullopt;
    Cursor cursor{header, 0, std::size_t(got)};
    std::uint64_t size = 0, type = 0;
    cursor.read(size, 4);
    cursor.read(type, 4);
    if (size == 1 && !cursor.read(size, 8)) return std::nullopt;
    if (size == 0) size = std::uint64_t(file.size() - offset);
    if (size < cursor.position || size > std::uint64_t(file.size() - offset)) return std::nullopt;
    if (type == fourcc("meta")) {
      if (size > kMaxMetaBytes) return std::nullopt;
      std::vector<std::uint8_t> meta(size);
      if (file.readAt(offset, meta.data(), meta.size()) != std::int64_t(size)) return std::nullopt;
      return meta;
    }
    offset += std::int64_t(size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> heifContainerOrientation(ProbeFile& file) {
  const std::optional<std::vector<std::uint8_t>> meta = readMeta(file);
  if (!meta) return std::nullopt;
  Cursor top{meta->data(), 0, meta->size()};
  Box metaBox;
  if (!nextBox(top, metaBox)) return std::nullopt;
  if (metaBox.end - metaBox.body < 4) return std::nullopt;
  Cursor children{meta->data(), metaBox.body + 4, metaBox.end};  // past version and flags

  std::optional<std::uint64_t> primary;
  std::vector<Box> properties;  // "ipco" children; associations number them from 1
  std::optional<Box> associations;
  Box box;
  while (children.position < children.end && nextBox(children, box)) {
    if (box.type == fourcc("pitm")) {
      Cursor body{meta->data(), box.body, box.end};
      std::uint64_t version = 0, flags = 0, id = 0;
      if (!body.read(version, 1) || !body.read(flags, 3) || !body.read(id, version == 0 ? 2 : 4)) {
        return std::nullopt;
      }
      primary = id;
    } else if (box.type == fourcc("iprp")) {
      Cursor inner{meta->data(), box.body, box.end};
      Box child;
      while (inner.position < inner.end && nextBox(inner, child)) {
        if (child.type == fourcc("ipco")) {
          Cursor list{meta->data(), child.body, child.end};
          Box property;
          while (list.position < list.end && nextBox(list, property)) {
            properties.push_back(property);
          }
        } else if (child.type == fourcc("ipma") && !associations) {
          associations = child;
        }
      }
    }
  }
  if (!primary) return std::nullopt;
  if (!associations) return 1;

  Cursor table{meta->data(), associations->body, associations->end};
  std::uint64_t version = 0, flags = 0, entries = 0;
  if (!table.read(version, 1) || !table.read(flags, 3) || !table.read(entries, 4)) {
    return std::nullopt;
  }
  for (std::uint64_t e = 0; e < entries; ++e) {
    std::uint64_t id = 0, count = 0;
    if (!table.read(id, version < 1 ? 2 : 4) || !table.read(count, 1)) return std::nullopt;
    const bool wide = flags & 1;
    if (id != *primary) {
      if (!table.has(std::size_t(count) * (wide ? 2 : 1))) return std::nullopt;
      table.position += std::size_t(count) * (wide ? 2 : 1);
      continue;
    }
    Turn turn;
    for (std::uint64_t a = 0; a < count; ++a) {
      std::uint64_t entry = 0;
      if (!table.read(entry, wide ? 2 : 1)) return std::nullopt;
      const std::uint64_t index = entry & (wide ? 0x7fff : 0x7f);
      if (index == 0 || index > properties.size()) continue;
      const Box& property = properties[std::size_t(index - 1)];
      if (property.body >= property.end) continue;
      const std::uint8_t value = (*meta)[property.body];
      if (property.type == fourcc("irot")) turn.rotateAnticlockwise(value & 3);
      // The axis is read as the decoder (libheif) reads and writes it: 1 swaps left and right,
      // 0 top and bottom; the thumbnail is made by that decoder.
      if (property.type == fourcc("imir")) turn.mirror((value & 1) == 1);
    }
    return turn.exifOrientation();
  }
  return 1;
}

}  // namespace vellora::host::media
