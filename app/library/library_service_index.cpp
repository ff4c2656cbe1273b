#include "app/library/library_service.h"

#include "app/library/media_entry.h"

namespace vellora::library {

MediaEntry LibraryService::itemFromRow(const database::LibraryItemRow&) {
  return {};
}

QCoro::Task<int> LibraryService::countItems() {
  co_return 0;
}

QCoro::Task<std::vector<MediaEntry>> LibraryService::queryPage(int, int) {
  co_return {};
}

}  // namespace vellora::library
