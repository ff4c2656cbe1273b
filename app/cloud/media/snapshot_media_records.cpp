/*
 * Finds a media record by content id through a hash index tied to one catalog snapshot. A lookup
 * compares the kept index's snapshot with the current one, has a new index made on a worker when
 * they differ, and answers from the index it then holds.
 */
#include "app/cloud/media/snapshot_media_records.h"

#include "app/core/ui_thread.h"
#include "app/core/worker.h"

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

namespace vellora::cloud {

QCoro::Task<std::optional<database::CatalogMedia>> SnapshotMediaRecords::mediaRecord(
    QString contentId) {
  core::assertUiThread("SnapshotMediaRecords::mediaRecord");
  const views::SnapshotRef snapshot = catalog_.snapshot();
  if (!snapshot) co_return std::nullopt;
  // This local reference keeps the index alive even if another lookup replaces index_.
  std::shared_ptr<const Index> index = index_;
  if (!index || index->snapshot != snapshot) {
    QThreadPool* workers = &workers_;
    auto indexing = indexing_.run([workers, snapshot] {
      return core::runIn(workers, [snapshot] {
        auto made = std::make_shared<Index>();
        made->snapshot = snapshot;
        made->media = snapshot->presentMedia();
        if (made->media) {
          made->byId.reserve(qsizetype(made->media->size()));
          for (std::size_t i = 0; i < made->media->size(); ++i) {
            // The map holds positions in media, so both must come from the same snapshot.
            made->byId.insert((*made->media)[i].contentId, i);
          }
        }
        return std::shared_ptr<const Index>(std::move(made));
      });
    });
    index = co_await indexing;
    // A later snapshot may have been indexed meanwhile; the newest one stays.
    if (index->snapshot == catalog_.snapshot()) index_ = index;
  }
  const auto found = index->byId.constFind(contentId);
  // Without media the map is empty, so this return also guards the dereference of media below.
  if (found == index->byId.cend()) co_return std::nullopt;
  std::optional<database::CatalogMedia> record = (*index->media)[*found].media;
  co_return record;
}

}  // namespace vellora::cloud
