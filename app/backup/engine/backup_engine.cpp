#include "app/backup/engine/backup_engine.h"

namespace vellora::backup {

BackupEngine::BackupEngine(database::CatalogStore& store, MediaApi& api, ContentHasher& hasher,
                           ObjectTransferClient& transfer, BackupLibrarySource& library,
                           const core::Clock& clock)
    : store_(store),
      api_(api),
      hasher_(hasher),
      transfer_(transfer),
      library_(library),
      clock_(clock) {}

}  // namespace vellora::backup
