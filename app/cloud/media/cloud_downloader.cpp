/*
 * Works through a batch by awaiting the service once per entry and adding each outcome to a
 * summary. Entries that are not in the cloud or have no content id are dropped first, so the total
 * given to the progress callback counts only what is attempted.
 */
#include "app/cloud/media/cloud_downloader.h"

#include "app/core/ui_thread.h"

namespace vellora::cloud {

QCoro::Task<DownloadSummary> CloudDownloader::run(DownloadRequest request) {
  core::assertUiThread("CloudDownloader::run");
  QStringList ids;
  for (const library::MediaEntry& entry : request.entries) {
    const std::optional<QString> contentId = entry.contentId();
    if (entry.origin() == library::MediaOrigin::cloud && contentId) ids << *contentId;
  }
  const int total = int(ids.size());
  const DownloadProgressCallback progress = request.progress;
  DownloadSummary summary;
  for (int i = 0; i < total; ++i) {
    if (progress) progress(i, total, 0.0);
    std::function<void(double)> forward;
    if (progress) forward = [progress, i, total](double fraction) { progress(i, total, fraction); };
    auto downloading = service_.downloadOne(ids[i], std::move(forward));
    const DownloadOutcome outcome = co_await std::move(downloading);
    switch (outcome.kind) {
      case DownloadOutcome::Kind::downloaded:
        ++summary.downloaded;
        break;
      case DownloadOutcome::Kind::alreadyOnDevice:
        ++summary.alreadyOnDevice;
        break;
      case DownloadOutcome::Kind::failed:
        ++summary.failed;
        // One such failure marks the whole batch; the word must match the reason downloadOne
        // gives.
        if (outcome.reason == u"network") summary.networkFailed = true;
        break;
    }
  }
  // A batch with nothing to fetch still reports here, as (0, 0, 1.0).
  if (progress) progress(total, total, 1.0);
  co_return summary;
}

}  // namespace vellora::cloud
