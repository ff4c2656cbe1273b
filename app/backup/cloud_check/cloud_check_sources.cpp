/*
 * Feeds the cloud check from the app's live objects. The listing, account and catalog calls pass
 * straight through to the library index and the change uploader, so they hold no copy of their
 * own. Fingerprints are different: a query watched on the table builds a fresh map for each read
 * and hands it to the listener, while the cycles come from a function given at construction.
 */
#include "app/backup/cloud_check/cloud_check_sources.h"

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/database/catalog_store.h"
#include "app/views/data/watch_query.h"

#include <memory>

namespace vellora::backup {

const library::LibraryIndexState& AppCloudCheckSources::listing() const {
  return index_.state();
}

core::Stream<library::LibraryIndexState> AppCloudCheckSources::listingChanges() const {
  return index_.states();
}

std::optional<QString> AppCloudCheckSources::boundAccount() const {
  return uploader_.boundAccount();
}

const CatalogSnapshot& AppCloudCheckSources::snapshot() const {
  return uploader_.snapshot();
}

core::Stream<CatalogSnapshot> AppCloudCheckSources::snapshots() const {
  return uploader_.snapshotStream();
}

core::Subscription AppCloudCheckSources::watchFingerprints(
    std::function<void(const FingerprintMap&)> onMap) {
  // The check needs the keys as a map it can walk; the timeline's packed index cannot be.
  auto feed = views::watchQueryOnTables(
      store_.database(), {QStringLiteral("media_fingerprint_model")},
      [](database::Session& s) -> std::shared_ptr<const FingerprintMap> {
        // QHash::insert replaces the value of a key already there, so an asset_id met twice keeps
        // the content_id of the later row.
        auto byKey = std::make_shared<FingerprintMap>();
        s.forEachRow(
            "SELECT asset_id, content_id FROM media_fingerprint_model", {},
            [&](const database::RowCursor& row) { byKey->insert(row.text(0), row.text(1)); });
        return byKey;
      });
  return feed.listen(
      [onMap = std::move(onMap)](const std::shared_ptr<const FingerprintMap>& map) {
        // onMap gets a reference into the shared map, so a listener that needs the keys later must
        // copy them.
        if (map) onMap(*map);
      },
      [](std::exception_ptr error) {
        // A failed read is only logged and does not reach onMap, so the listener keeps the map it
        // had.
        core::logLine(u"nuvem", QStringLiteral("as impressões digitais não foram lidas: ") +
                                    core::errorTypeName(error));
      });
}

QCoro::Task<> AppCloudCheckSources::runCycles() {
  // With no function set there is nothing to wait for, and the task ends at once.
  if (!runCycles_) co_return;
  auto running = runCycles_();
  co_await running;
}

}  // namespace vellora::backup
