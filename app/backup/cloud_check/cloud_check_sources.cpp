#include "app/backup/cloud_check/cloud_check_sources.h"

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/views/data/media_fingerprints.h"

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
  auto feed = views::watchMediaFingerprints(store_);
  return feed.listen(
      [onMap = std::move(onMap)](const views::ContentIdByKey& map) {
        if (map) onMap(*map);
      },
      [](std::exception_ptr error) {
        core::logLine(u"nuvem", QStringLiteral("as impressões digitais não foram lidas: ") +
                                    core::errorTypeName(error));
      });
}

QCoro::Task<> AppCloudCheckSources::runCycles() {
  if (!runCycles_) co_return;
  auto running = runCycles_();
  co_await running;
}

}  // namespace vellora::backup
