#pragma once

// Records of the cloud catalog as the backup and sync engines hand them to the catalog
// store: plain immutable values with ==, hash and a text form. The engines that make and
// merge them own their behaviour; here they are only carried and stored.

#include "app/core/enum_text.h"
#include "app/core/value.h"
#include "app/database/catalog_enums.h"
#include "app/kit/base/json_text.h"
#include "app/sync/hlc_timestamp.h"

#include <QString>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace vellora::database {

// Stamps of the hybrid logical clock; hlc columns and JSON "hlc" values hold their text form.
using sync::HlcTimestamp;

// What a catalog entry does: put a record, delete it, or mark a device's presence.
VELLORA_ENUM(CatalogOp, put, del, presence)

// One change entry of the cloud catalog. Its JSON form has "op" (the member name),
// "entity", "key", "hlc", then "data" only when the entry carries data, "device" only when
// set and "has" only when set, in this order.
struct CatalogEntry {
  CatalogOp op = CatalogOp::put;
  QString entity;  // "media", "album", "album_item", "favorite" or "hidden"
  QString key;
  QString hlc;
  std::optional<kit::JsonObject> data;
  std::optional<QString> device;
  std::optional<bool> has;

  kit::JsonObject toJson() const;
  // The entry of a JSON value, or none. "op" (an exact member name), "entity", "key" (not
  // empty) and "hlc" must be texts; a put needs an object "data"; a presence needs entity
  // "media", a text "device" and a boolean "has"; a del ignores every other member. A
  // "media" key must be a content id.
  static std::optional<CatalogEntry> fromJson(const kit::JsonValue& json);

  QString dataText() const;
  auto fields() const { return std::make_tuple(op, entity, key, hlc, dataText(), device, has); }
  QString toString() const;
  VELLORA_VALUE(CatalogEntry)
};

// 64 lower-case hexadecimal digits: the SHA-256 of an original.
bool isCatalogContentId(QStringView text);

// The metadata of a cloud media record (times in milliseconds since the epoch).
struct CatalogMedia {
  CloudMediaKind kind = CloudMediaKind::photo;
  qint64 takenAt = 0;
  std::optional<qint64> tzOffsetMin;
  qint64 width = 0;
  qint64 height = 0;
  std::optional<qint64> durationMs;
  QString mime;
  QString name;
  qint64 size = 0;
  std::optional<qint64> pairSize;
  std::optional<qint64> thumb;
  std::optional<qint64> screen;
  std::optional<qint64> trashedAt;
  std::optional<TrashedBy> trashedBy;
  QString enc = QStringLiteral("none");

  auto fields() const {
    return std::tie(kind, takenAt, tzOffsetMin, width, height, durationMs, mime, name, size,
                    pairSize, thumb, screen, trashedAt, trashedBy, enc);
  }
  VELLORA_VALUE(CatalogMedia)
};

// One device's presence mark on a cloud media record.
struct PresenceMark {
  bool has = false;
  QString hlc;

  auto fields() const { return std::tie(has, hlc); }
  VELLORA_VALUE(PresenceMark)
};

// Device id to presence, in the order the devices were first seen.
using PresenceMap = std::vector<std::pair<QString, PresenceMark>>;

// The backup engine's state of one cloud media record.
struct CatalogMediaEntry {
  QString contentId;
  std::optional<CatalogMedia> media;  // absent until a put entry was applied
  QString hlc;                        // empty until a put or del entry was applied
  bool deleted = false;
  PresenceMap presence;

  auto fields() const { return std::tie(contentId, media, hlc, deleted, presence); }
  VELLORA_VALUE(CatalogMediaEntry)
};

// The state of one favourite, hidden or album-item mark.
struct CatalogMark {
  QString hlc;
  bool present = false;

  auto fields() const { return std::tie(hlc, present); }
  VELLORA_VALUE(CatalogMark)
};

// Mark key to mark, in order; and entity ("favorite", "hidden", "album_item") to its marks.
using MarkEntries = std::vector<std::pair<QString, CatalogMark>>;
using CatalogMarks = std::vector<std::pair<QString, MarkEntries>>;

// The details of a cloud album.
struct CatalogAlbum {
  QString name;
  std::optional<QString> coverContentId;
  qint64 position = 0;

  auto fields() const { return std::tie(name, coverContentId, position); }
  VELLORA_VALUE(CatalogAlbum)
};

// The state of one cloud album record; `album` is absent exactly when it is deleted.
struct CatalogAlbumEntry {
  QString uid;
  QString hlc;
  std::optional<CatalogAlbum> album;
  bool deleted = false;

  auto fields() const { return std::tie(uid, hlc, album, deleted); }
  VELLORA_VALUE(CatalogAlbumEntry)
};

// The stored fingerprint of a library item's file (times in milliseconds since the epoch).
struct MediaFingerprint {
  QString assetId;
  qint64 modifiedAt = 0;
  qint64 size = 0;
  QString contentId;
  std::optional<QString> pairContentId;
  std::optional<qint64> pairSize;
  qint64 computedAt = 0;

  auto fields() const {
    return std::tie(assetId, modifiedAt, size, contentId, pairContentId, pairSize, computedAt);
  }
  VELLORA_VALUE(MediaFingerprint)
};

}  // namespace vellora::database
