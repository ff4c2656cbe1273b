/*
 * Reads the fingerprint table into a new index each time instead of changing the last one, so an
 * index already handed out stays as it was for those still reading it.
 */
#include "app/views/data/media_fingerprints.h"

#include "app/views/data/watch_query.h"

namespace vellora::views {

Feed<ContentIdByKey> watchMediaFingerprints(database::CatalogStore& store) {
  return watchQueryOnTables(
      store.database(), {QStringLiteral("media_fingerprint_model")},
      [](database::Session& s) -> ContentIdByKey {
        auto byKey = std::make_shared<ContentIdIndex>();
        s.forEachRow(
            "SELECT asset_id, content_id FROM media_fingerprint_model", {},
            [&](const database::RowCursor& row) { byKey->insert(row.text(0), row.text(1)); });
        return byKey;
      });
}

}  // namespace vellora::views
