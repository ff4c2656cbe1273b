#pragma once

#include "app/database/catalog_records.h"
#include "app/kit/base/json_text.h"

#include <functional>
#include <optional>

namespace vellora::backup {

using database::CatalogAlbum;
using database::CatalogMedia;

// The payload of a media put: members in a fixed order; "tzOffsetMin" only when set, the
// other unset members as null.
kit::JsonObject catalogMediaToJson(const CatalogMedia& media);
// None when "takenAt" or "size" is not an integer or "mime" not a text; the other members
// fall back one by one (unknown kind: photo; width, height: 0; name: empty; enc: "none").
std::optional<CatalogMedia> catalogMediaFromJson(const kit::JsonObject& payload);
// A copy with the trash fields replaced; a producer may answer none to clear one.
CatalogMedia copyCatalogMedia(const CatalogMedia& media,
                              std::function<std::optional<qint64>()> trashedAt = {},
                              std::function<std::optional<database::TrashedBy>()> trashedBy = {});

// {"name", "cover" (null when unset), "position"}.
kit::JsonObject catalogAlbumToJson(const CatalogAlbum& album);
// None unless the trimmed name has 1 to 60 code points and a present cover is a content
// id; a position that is not an integer reads 0, a negative one 0.
std::optional<CatalogAlbum> catalogAlbumFromJson(const kit::JsonObject& payload);

}  // namespace vellora::backup
