/*
 * Converts media and album records to JSON payloads and back. Reading goes through payloadMember
 * and payloadAs, which give null for an absent member; payloadAs does so for a wrong type as well,
 * so most readers treat the two alike. Writing puts null for most unset values, and the readers
 * take that null as unset again.
 */
#include "app/backup/catalog/catalog_payloads.h"

#include "app/backup/catalog/catalog_keys.h"

namespace vellora::backup {
namespace {

constexpr int kAlbumNameMaxCodePoints = 60;

const kit::JsonValue* payloadMember(const kit::JsonObject& object, QStringView name) {
  for (const auto& [key, value] : object.members()) {
    if (key == name) return &value;
  }
  return nullptr;
}

template <typename T>
const T* payloadAs(const kit::JsonObject& object, QStringView name) {
  const kit::JsonValue* value = payloadMember(object, name);
  // The held type must be exactly T: a number held as a double is no qint64, even when it has no
  // fraction. A "takenAt" held that way therefore refuses the whole media payload.
  return value ? std::get_if<T>(&value->data()) : nullptr;
}

std::optional<qint64> payloadInteger(const kit::JsonObject& object, QStringView name) {
  const qint64* value = payloadAs<qint64>(object, name);
  return value ? std::optional<qint64>(*value) : std::nullopt;
}

kit::JsonValue nullable(const std::optional<qint64>& value) {
  return value ? kit::JsonValue(*value) : kit::JsonValue();
}

}  // namespace

kit::JsonObject catalogMediaToJson(const CatalogMedia& m) {
  kit::JsonObject json;
  json.insert(QStringLiteral("kind"), core::enumName(m.kind));
  json.insert(QStringLiteral("takenAt"), m.takenAt);
  // Left out instead of written as null; catalogMediaFromJson reads both as unset.
  if (m.tzOffsetMin) json.insert(QStringLiteral("tzOffsetMin"), *m.tzOffsetMin);
  json.insert(QStringLiteral("width"), m.width);
  json.insert(QStringLiteral("height"), m.height);
  json.insert(QStringLiteral("durationMs"), nullable(m.durationMs));
  json.insert(QStringLiteral("mime"), m.mime);
  json.insert(QStringLiteral("name"), m.name);
  json.insert(QStringLiteral("size"), m.size);
  json.insert(QStringLiteral("pairSize"), nullable(m.pairSize));
  json.insert(QStringLiteral("thumb"), nullable(m.thumb));
  json.insert(QStringLiteral("screen"), nullable(m.screen));
  json.insert(QStringLiteral("trashedAt"), nullable(m.trashedAt));
  json.insert(QStringLiteral("trashedBy"),
              m.trashedBy ? kit::JsonValue(core::enumName(*m.trashedBy)) : kit::JsonValue());
  json.insert(QStringLiteral("enc"), m.enc);
  return json;
}

std::optional<CatalogMedia> catalogMediaFromJson(const kit::JsonObject& p) {
  const auto takenAt = payloadInteger(p, u"takenAt");
  const auto size = payloadInteger(p, u"size");
  const QString* mime = payloadAs<QString>(p, u"mime");
  // These three have no fallback, so a payload without one of them is refused before a record is
  // filled.
  if (!takenAt || !size || !mime) return std::nullopt;
  CatalogMedia m;
  const QString* kind = payloadAs<QString>(p, u"kind");
  m.kind = kind ? database::readCloudMediaKind(*kind) : database::CloudMediaKind::photo;
  m.takenAt = *takenAt;
  m.tzOffsetMin = payloadInteger(p, u"tzOffsetMin");
  m.width = payloadInteger(p, u"width").value_or(0);
  m.height = payloadInteger(p, u"height").value_or(0);
  m.durationMs = payloadInteger(p, u"durationMs");
  m.mime = *mime;
  const QString* name = payloadAs<QString>(p, u"name");
  m.name = name ? *name : QString();
  m.size = *size;
  m.pairSize = payloadInteger(p, u"pairSize");
  m.thumb = payloadInteger(p, u"thumb");
  m.screen = payloadInteger(p, u"screen");
  m.trashedAt = payloadInteger(p, u"trashedAt");
  const QString* trashedBy = payloadAs<QString>(p, u"trashedBy");
  m.trashedBy = trashedBy ? database::trashedByFromName(*trashedBy) : std::nullopt;
  const QString* enc = payloadAs<QString>(p, u"enc");
  m.enc = enc ? *enc : QStringLiteral("none");
  return m;
}

CatalogMedia copyCatalogMedia(const CatalogMedia& media,
                              std::function<std::optional<qint64>()> trashedAt,
                              std::function<std::optional<database::TrashedBy>()> trashedBy) {
  CatalogMedia copy = media;
  // An empty function keeps the copied value, while a function that answers none clears it. A
  // plain optional argument could not tell these two cases apart.
  if (trashedAt) copy.trashedAt = trashedAt();
  if (trashedBy) copy.trashedBy = trashedBy();
  return copy;
}

kit::JsonObject catalogAlbumToJson(const CatalogAlbum& album) {
  return kit::JsonObject{
      {QStringLiteral("name"), album.name},
      {QStringLiteral("cover"),
       album.coverContentId ? kit::JsonValue(*album.coverContentId) : kit::JsonValue()},
      {QStringLiteral("position"), album.position}};
}

std::optional<CatalogAlbum> catalogAlbumFromJson(const kit::JsonObject& p) {
  const QString* name = payloadAs<QString>(p, u"name");
  if (!name) return std::nullopt;
  const QString trimmed = name->trimmed();
  // Counted in code points, not in QString units: an emoji outside the basic plane counts as one
  // although it takes two units, so 60 of them pass. A name of spaces alone is trimmed to 0 and
  // refused.
  const qsizetype codePoints = trimmed.toUcs4().size();
  if (codePoints < 1 || codePoints > kAlbumNameMaxCodePoints) return std::nullopt;
  CatalogAlbum album;
  album.name = trimmed;
  // An absent or null cover means an album without one. A cover of another type, or a text that is
  // not a content id, refuses the whole album instead of being dropped.
  if (const kit::JsonValue* cover = payloadMember(p, u"cover");
      cover && !std::holds_alternative<std::monostate>(cover->data())) {
    const QString* text = std::get_if<QString>(&cover->data());
    if (!text || !isContentId(*text)) return std::nullopt;
    album.coverContentId = *text;
  }
  // Position 7 stays 7; -3 and a missing position both give 0.
  album.position = std::max<qint64>(0, payloadInteger(p, u"position").value_or(0));
  return album;
}

}  // namespace vellora::backup
