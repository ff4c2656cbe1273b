#pragma once

// The file name a cloud original is downloaded under. Names come from the catalog, which
// another device wrote: they reach a path only after cleanCloudFileName (and, in the library,
// safeDownloadName). Pure functions; any thread.

#include "app/database/catalog_records.h"

#include <QString>

namespace vellora::cloud {

// The part after the last "/" or "\", without control characters (0-31, 127), trimmed;
// "." and ".." become empty.
QString cleanCloudFileName(const QString& name);

// The record's cleaned name when it has a "." in it; else a name with the extension of the
// record's MIME type ("VID" or "IMG", "_" and the first 12 characters of the content id when
// the record has no name; "Vellora" for an id that is no content id).
QString downloadFileName(const database::CatalogMedia& record, const QString& contentId);

}  // namespace vellora::cloud
