#include "app/backup/listing/combined_listing.h"

#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/listing/local_twin_index.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <vector>

namespace vellora::backup {

using library::MediaEntry;
using library::MediaOrigin;

library::MediaEntry cloudEntry(const QString& contentId, const database::CatalogMedia& record) {
  MediaEntry::Fields fields;
  fields.key = cloudItemKey(contentId);
  fields.kind = record.kind == database::CloudMediaKind::video ? library::MediaKind::video
                                                               : library::MediaKind::image;
  fields.takenTime = QDateTime::fromMSecsSinceEpoch(record.takenAt);
  fields.width = int(record.width);
  fields.height = int(record.height);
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
  // Live records by content id; those in the cloud trash count as absent.
  QHash<QString, const database::CatalogMediaEntry*> cloudById;
  if (records) {
    cloudById.reserve(qsizetype(records->size()));
    for (const database::CatalogMediaEntry& record : *records) {
      if (record.media && !record.media->trashedAt) cloudById.insert(record.contentId, &record);
    }
  }

  QSet<QString> presentLocally;
  LocalTwinIndex twins;
  library::TextPacker packer;
  const QHash<QString, QString>* ids = contentIdByKey.get();
  const library::IndexItemList out =
      listing.items().mapped([&](const MediaEntry& item) -> std::optional<MediaEntry> {
        const QString* id = nullptr;
        if (ids) {
          const auto found = ids->constFind(item.key());
          if (found != ids->cend()) id = &found.value();
        }
        if (id == nullptr) {
          twins.add(item);
          return std::nullopt;
        }
        MediaOrigin origin = MediaOrigin::device;
        if (cloudById.contains(*id)) {
          presentLocally.insert(*id);
          origin = MediaOrigin::both;
        }
        if (item.hasContent(*id, origin)) return std::nullopt;
        return item.withContent(*id, origin, packer);
      });

  // Whole-second records that no library item holds, per second and size: a twin by the
  // second needs exactly one on each side.
  TwinCounts cloudCounts;
  std::vector<const database::CatalogMediaEntry*> cloudOnlyRecords;
  if (records) {
    for (const database::CatalogMediaEntry& record : *records) {
      if (!record.media || record.media->trashedAt || presentLocally.contains(record.contentId)) {
        continue;
      }
      cloudOnlyRecords.push_back(&record);
      const database::CatalogMedia& media = *record.media;
      if (isWholeSecond(media.takenAt))
        ++cloudCounts[{media.takenAt / 1000, media.width, media.height}];
    }
  }
  std::vector<MediaEntry> cloudOnly;
  cloudOnly.reserve(cloudOnlyRecords.size());
  for (const database::CatalogMediaEntry* record : cloudOnlyRecords) {
    if (twins.isTwin(*record->media, cloudCounts)) continue;
    cloudOnly.push_back(cloudEntry(record->contentId, *record->media));
  }
  library::sortNewestFirst(cloudOnly);

  return library::LibraryIndexState(out.merged(std::move(cloudOnly)), listing.access(),
                                    catalogLoaded && listing.loaded(), /*withCloud=*/true);
}

}  // namespace vellora::backup
