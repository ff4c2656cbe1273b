#pragma once

#include "app/views/data/cloud_catalog.h"
#include "app/views/data/feed.h"

namespace vellora::views {

// What the cloud-trash count reads of the cloud trash: each catalog snapshot the uploader
// publishes. A stand-in over the catalog source until the backup engine's cloud trash
// service takes its place. Holds the source, which must outlive it and its feeds.
class CloudTrashCatalog {
 public:
  explicit CloudTrashCatalog(const CloudCatalogSource& cloud) : cloud_(cloud) {}
  Feed<SnapshotRef> watchCatalog() const {
    return Feed<SnapshotRef>::fromStream(cloud_.snapshots());
  }
  // Whether the uploader holds a catalog (an account is bound), and its current snapshot.
  bool catalogActive() const { return cloud_.isBound(); }
  SnapshotRef snapshot() const { return cloud_.snapshot(); }

 private:
  const CloudCatalogSource& cloud_;
};

}  // namespace vellora::views
