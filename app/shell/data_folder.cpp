/*
 * Holds one process-wide provider in a function-local static, built on first use and replaced by
 * each set.
 */
#include "app/shell/data_folder.h"

namespace vellora::shell {
namespace {

DataFolderProvider& provider() {
  static DataFolderProvider p;
  return p;
}

}  // namespace

void setDataFolderProvider(DataFolderProvider provider_) {
  provider() = std::move(provider_);
}

const DataFolderProvider& dataFolderProvider() {
  return provider();
}

}  // namespace vellora::shell
