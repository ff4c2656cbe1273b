/*
 * Builds the engine by binding references to its borrowed collaborators and taking over the
 * preparation sources by move; none of the collaborators is called here, so construction starts no
 * work.
 */
#include "app/backup/engine/backup_engine.h"

#include <utility>

namespace vellora::backup {

BackupEngine::BackupEngine(database::CatalogStore& store, MediaApi& api, ContentHasher& hasher,
                           ObjectTransferClient& transfer, BackupLibrarySource& library,
                           const core::Clock& clock, BackupPreparationSources sources)
    : store_(store),
      api_(api),
      hasher_(hasher),
      transfer_(transfer),
      library_(library),
      clock_(clock),
      sources_(std::move(sources)) {}

}  // namespace vellora::backup
