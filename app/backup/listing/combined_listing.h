#pragma once

// The one timeline of the views: the library listing with every item told whether the cloud
// holds it too, and the cloud catalog's items that no library item stands for. Pure functions
// of their inputs, which they never change: safe on a worker with shared inputs.

#include "app/database/catalog_records.h"
#include "app/library/library_index.h"
#include "app/library/media_entry.h"
#include "app/views/data/cloud_catalog.h"

#include <QString>

namespace vellora::backup {

// The timeline item of a record that only the cloud holds: key "c:" + content id, kind video
// for a video record (image for photos and live photos), taken at the record's time shown as
// local time, origin cloud.
library::MediaEntry cloudEntry(const QString& contentId, const database::CatalogMedia& record);

// The combined listing: the library items in their order, each with the content id its
// fingerprint gives and origin both when a live (untrashed) record holds it, else device; then
// the cloud-only items merged in newest first. Records in the cloud trash add nothing, nor does
// a record that an unhashed library item of the same time and size stands for. Loaded only
// when the catalog's first load has been signalled and the listing is loaded. Items whose
// content id and origin are already right are kept as they are (runs of them shared).
library::LibraryIndexState mergeLocalAndCloud(bool catalogLoaded,
                                              const views::PresentMedia& records,
                                              const views::ContentIdByKey& contentIdByKey,
                                              const library::LibraryIndexState& listing);

}  // namespace vellora::backup
