#include "app/library/library_service.h"

namespace vellora::library {

QCoro::Task<std::optional<LibraryRoot>> LibraryService::refreshRootAccess(LibraryRoot root) {
  co_return root;
}

QCoro::Task<> LibraryService::checkRoots() {
  co_return;
}

QCoro::Task<bool> LibraryService::looksDetached(LibraryRoot, QString) {
  co_return false;
}

QCoro::Task<bool> LibraryService::shouldGuardEmptyRoot(LibraryRoot) {
  co_return false;
}

}  // namespace vellora::library
