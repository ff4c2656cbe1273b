#pragma once

#include "app/database/catalog_store.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/feed.h"

namespace vellora::views {

// The content id of every library item with a fingerprint (media_fingerprint_model, asset
// id to content id), read on the catalog's worker, and read again after every change of
// that table. The store must outlive the feed.
Feed<ContentIdByKey> watchMediaFingerprints(database::CatalogStore& store);

}  // namespace vellora::views
