// Changes the server made on its own routes (purge, restore), recorded in the catalog.

#include "app/backup/catalog/catalog_change_uploader.h"

namespace vellora::backup {

// The slice is awaited before the entries are applied, so when putting it throws,
// applyCatalogChanges is not reached.
QCoro::Task<> CatalogChangeUploader::commitServerChanges(QString batchId, MediaPut delta,
                                                         std::vector<CatalogEntry> entries) {
  auto putting = putChangeSlice(batchId, std::move(delta), entries);
  co_await std::move(putting);
  auto applying = applyCatalogChanges(std::move(entries));
  co_await std::move(applying);
}

void CatalogChangeUploader::pauseAfter(const std::exception_ptr& failure) {
  try {
    // Rethrown to choose the pause by exception type; any other failure ends in the catch-all and
    // leaves pausedUntil_ as it was.
    std::rethrow_exception(failure);
  } catch (const MediaBudgetExhaustedError& error) {
    pausedUntil_ = budgetResumeTime(error, random_);
  } catch (const RateLimitedError& error) {
    pausedUntil_ = clock_.now().addSecs(error.retryAfter().count());
  } catch (...) {
  }
}

}  // namespace vellora::backup
