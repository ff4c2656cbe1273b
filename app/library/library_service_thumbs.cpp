#include "app/library/library_service.h"

namespace vellora::library {

QCoro::Task<> LibraryService::clearThumbnails() {
  co_return;
}

}  // namespace vellora::library
