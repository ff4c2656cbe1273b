/*
 * Supplies the neutral values used without a real cloud catalog: a shared empty snapshot and a
 * merge that keeps the local items.
 */
#include "app/views/data/cloud_catalog.h"

namespace vellora::views {
namespace {

class EmptySnapshot final : public CatalogSnapshot {
 public:
  std::size_t mediaCount() const override { return 0; }
  QSet<QString> liveKeysOf(const QString&) const override { return {}; }
  PresentMedia presentMedia() const override { return records_; }

 private:
  // An empty vector rather than a null pointer, so callers can dereference the result of
  // presentMedia().
  PresentMedia records_ = std::make_shared<const std::vector<database::CatalogMediaEntry>>();
};

}  // namespace

SnapshotRef emptyCatalogSnapshot() {
  static const SnapshotRef empty = std::make_shared<const EmptySnapshot>();
  return empty;
}

library::LibraryIndexState localItemsOnlyMerge(bool catalogLoaded, const PresentMedia&,
                                               const ContentIdByKey&,
                                               const library::LibraryIndexState& local) {
  // Loaded needs both sides: a loaded local listing with a catalog still loading gives false.
  return library::LibraryIndexState(local.items(), local.access(), local.loaded() && catalogLoaded,
                                    /*withCloud=*/true);
}

}  // namespace vellora::views
