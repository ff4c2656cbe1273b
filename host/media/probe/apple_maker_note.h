#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vellora::host::media {

// Reads the text of entry 17 from the maker note that Apple cameras write into EXIF: the
// content identifier that ties a still to its video. The note opens with "Apple iOS", a NUL,
// a version and its own byte order mark, then one IFD whose offsets count from the start of
// the note. Answers nullopt when the bytes are not such a note, or the entry is missing, is
// not text, or points outside the note. Reads only inside [data, data + size).
std::optional<QString> appleContentIdentifier(const std::uint8_t* data, std::size_t size);

}  // namespace vellora::host::media
