#pragma once

#include "app/core/stream.h"
#include "app/database/catalog_records.h"
#include "app/library/library_index.h"
#include "app/views/data/content_id_index.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// What the library views read of the cloud catalog. The backup engine owns the catalog and
// its change uploader; the views see them through these interfaces, so that the timeline and
// the sources run (and are tested) before the engine is wired in. Until it is, the app binds
// no account (UnboundCloudCatalog) and the timeline is the library index itself.

namespace vellora::views {

// The present cloud media records of a snapshot, each with its current state (a record
// whose `media` is set). Shared and never changed, so that a worker can read it as is.
using PresentMedia = std::shared_ptr<const std::vector<database::CatalogMediaEntry>>;

// One published state of the cloud catalog: its media records (present or deleted) and its
// mark entities ("album", "album_item", "favorite", "hidden"), each a map from key to an
// entry that is live or not. Immutable; any thread may read it.
class CatalogSnapshot {
 public:
  virtual ~CatalogSnapshot() = default;
  // Every media record, present or not.
  virtual std::size_t mediaCount() const = 0;
  // The keys of the entity's live entries.
  virtual QSet<QString> liveKeysOf(const QString& entity) const = 0;
  // The present media records.
  virtual PresentMedia presentMedia() const = 0;
};
using SnapshotRef = std::shared_ptr<const CatalogSnapshot>;

// The snapshot with no media and no entities (also what is published on unbind).
SnapshotRef emptyCatalogSnapshot();

inline QSet<QString> liveKeysOf(const CatalogSnapshot& snapshot, const QString& entity) {
  return snapshot.liveKeysOf(entity);
}
inline PresentMedia presentCatalogMedia(const CatalogSnapshot& snapshot) {
  return snapshot.presentMedia();
}

// What the views read of the catalog change uploader: its current snapshot, the snapshots it
// publishes (on the UI thread), whether an account is bound (the cloud catalog is active)
// and whether the first snapshot after binding was published. UI thread only.
class CloudCatalogSource {
 public:
  virtual ~CloudCatalogSource() = default;
  virtual SnapshotRef snapshot() const = 0;
  virtual core::Stream<SnapshotRef> snapshots() const = 0;
  virtual bool isBound() const = 0;
  virtual bool catalogLoaded() const = 0;
};

// The app's uploader until the backup engine provides one: never bound, always the empty
// snapshot, and it publishes nothing.
class UnboundCloudCatalog final : public CloudCatalogSource {
 public:
  SnapshotRef snapshot() const override { return emptyCatalogSnapshot(); }
  core::Stream<SnapshotRef> snapshots() const override { return publisher_.stream(); }
  bool isBound() const override { return false; }
  bool catalogLoaded() const override { return false; }

 private:
  core::Publisher<SnapshotRef> publisher_;
};

// Content id by library item key, from the media fingerprints. Shared and never changed.
using ContentIdByKey = std::shared_ptr<const ContentIdIndex>;

// The merge of the local listing with the present cloud records: (catalog loaded, present
// records, content id by item key, local value) to a new merged value. It must be pure (it
// runs on a worker with shared inputs it must not change) and mark its result withCloud.
using MergeLocalAndCloud = std::function<library::LibraryIndexState(
    bool catalogLoaded, const PresentMedia& records, const ContentIdByKey& contentIdByKey,
    const library::LibraryIndexState& local)>;

// The app's merge until the cloud one lands: the local items alone, marked merged, loaded
// when both sides are. Only reached while an account is bound, which nothing does yet.
library::LibraryIndexState localItemsOnlyMerge(bool catalogLoaded, const PresentMedia& records,
                                               const ContentIdByKey& contentIdByKey,
                                               const library::LibraryIndexState& local);

}  // namespace vellora::views
