/*
 * The merge goes over the records, then the library items, then the records again. The first pass
 * indexes the live records by content id, the second marks those that a library item holds and
 * counts the unhashed items as possible twins, and the third turns the unmarked records that are
 * not twins into cloud entries. The order matters: a record is known to be cloud-only after the
 * whole listing has been mapped, and a twin after all cloud-only records have been counted.
 */
#include "app/backup/listing/combined_listing.h"

#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/listing/local_twin_index.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellora::backup {

using library::MediaEntry;
using library::MediaOrigin;

namespace {

// Content ids are digests: a long one is told apart by its first and last eight bytes, which
// spares hashing all of it once per library item.
struct MergeContentIdHash {
  std::size_t operator()(std::string_view id) const noexcept {
    // The two eight-byte reads below need at least that many bytes; shorter ids are hashed whole.
    // Long ids that agree in both ends and in length only collide, since the map still compares
    // the full text.
    if (id.size() < 16) return std::hash<std::string_view>()(id);
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, id.data(), 8);
    std::memcpy(&tail, id.data() + id.size() - 8, 8);
    std::uint64_t k = head ^ (tail * 0x9e3779b97f4a7c15ull) ^ id.size();
    // The shifts and the multiplication carry high bits into the low ones, so ids that differ only
    // near the top still spread over the buckets.
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return std::size_t(k);
  }
};

}  // namespace

library::MediaEntry cloudEntry(const QString& contentId, const database::CatalogMedia& record) {
  MediaEntry::Fields fields;
  fields.key = cloudItemKey(contentId);
  fields.kind = record.kind == database::CloudMediaKind::video ? library::MediaKind::video
                                                               : library::MediaKind::image;
  fields.takenTime = QDateTime::fromMSecsSinceEpoch(record.takenAt);
  fields.width = int(record.width);
  fields.height = int(record.height);
  // A record without a duration gets zero.
  fields.duration = std::chrono::milliseconds(record.durationMs.value_or(0));
  fields.name = record.name;
  fields.mime = record.mime;
  fields.origin = MediaOrigin::cloud;
  fields.contentId = contentId;
  return MediaEntry(fields);
}

library::LibraryIndexState mergeLocalAndCloud(bool catalogLoaded,
                                              const views::PresentMedia& records,
                                              const views::ContentIdByKey& contentIdByKey,
                                              const library::LibraryIndexState& listing) {
  // Live records by content id (UTF-8, as the fingerprint index answers it), each with whether
  // a library item holds it; those in the cloud trash count as absent.
  std::vector<QByteArray> liveIds;
  // The keys are views into the bytes of liveIds, so those arrays must stay unmodified and outlive
  // the map.
  std::unordered_map<std::string_view, bool, MergeContentIdHash> presentById;
  if (records) {
    liveIds.reserve(records->size());
    presentById.reserve(records->size());
    for (const database::CatalogMediaEntry& record : *records) {
      if (!record.media || record.media->trashedAt) continue;
      liveIds.push_back(record.contentId.toUtf8());
      presentById.emplace(
          std::string_view(liveIds.back().constData(), std::size_t(liveIds.back().size())), false);
    }
  }

  LocalTwinIndex twins;
  library::TextPacker packer;
  const views::ContentIdIndex* ids = contentIdByKey.get();
  const library::IndexItemList out =
      listing.items().mapped([&](const MediaEntry& item) -> std::optional<MediaEntry> {
        // Without a fingerprint index every item counts as not hashed and can only be matched as a
        // twin.
        const std::optional<std::string_view> id =
            ids ? ids->find(item) : std::optional<std::string_view>();
        if (!id) {
          // The item itself stays unchanged; the twin index remembers its time and size for the
          // cloud-only pass.
          twins.add(item);
          return std::nullopt;
        }
        MediaOrigin origin = MediaOrigin::device;
        if (!presentById.empty()) {
          const auto cloud = presentById.find(*id);
          if (cloud != presentById.end()) {
            // The mark keeps this record out of the cloud-only list below. Several items with the
            // same content may set it again without harm.
            cloud->second = true;
            origin = MediaOrigin::both;
          }
        }
        if (item.hasContent(*id, origin)) return std::nullopt;
        return item.withContent(*id, origin, packer);
      });

  // Whole-second records that no library item holds, per second and size: a twin by the
  // second needs exactly one on each side.
  TwinCounts cloudCounts;
  std::vector<const database::CatalogMediaEntry*> cloudOnlyRecords;
  if (records) {
    // Walks liveIds in step with the records, so the skip condition must match the first pass
    // exactly. With records A, B (trashed) and C, liveIds holds A and C, and C is read at index 1.
    std::size_t live = 0;
    for (const database::CatalogMediaEntry& record : *records) {
      if (!record.media || record.media->trashedAt) continue;
      const QByteArray& id = liveIds[live++];
      if (presentById.at(std::string_view(id.constData(), std::size_t(id.size())))) continue;
      cloudOnlyRecords.push_back(&record);
      const database::CatalogMedia& media = *record.media;
      // A time of 5000 ms is counted under second 5; a time of 5250 ms is left out, because isTwin
      // compares such times to the millisecond.
      if (isWholeSecond(media.takenAt))
        ++cloudCounts[{media.takenAt / 1000, media.width, media.height}];
    }
  }
  std::vector<MediaEntry> cloudOnly;
  cloudOnly.reserve(cloudOnlyRecords.size());
  // A loop of its own, because isTwin needs the finished counts: of two records in the same second
  // and size, the first would otherwise see a count of 1 and could be dropped as a twin.
  for (const database::CatalogMediaEntry* record : cloudOnlyRecords) {
    if (twins.isTwin(*record->media, cloudCounts)) continue;
    cloudOnly.push_back(cloudEntry(record->contentId, *record->media));
  }
  library::sortNewestFirst(cloudOnly);

  return library::LibraryIndexState(out.merged(std::move(cloudOnly)), listing.access(),
                                    catalogLoaded && listing.loaded(), /*withCloud=*/true);
}

}  // namespace vellora::backup
