#pragma once

// What the backup engine asks of the library: where an item's file is, and whether an item is
// in the published index now. LibraryBackupSource answers from the app's locator and index;
// tests give their own. UI thread only.

#include "app/library/library_index.h"
#include "app/library/library_locator.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::backup {

class BackupLibrarySource {
 public:
  virtual ~BackupLibrarySource() = default;
  // The item's row, root and absolute path; none for a key that is not local or not known.
  virtual QCoro::Task<std::optional<library::LibraryFileLocation>> locate(QString itemKey) = 0;
  // The item of that key in the current library index, or none.
  virtual std::optional<library::MediaEntry> indexedItem(const QString& itemKey) const = 0;
};

class LibraryBackupSource final : public BackupLibrarySource {
 public:
  // `locator` must outlive this; `state` reads the index as it is published now.
  LibraryBackupSource(library::LibraryLocator& locator,
                      std::function<library::LibraryIndexState()> state)
      : locator_(locator), state_(std::move(state)) {}

  QCoro::Task<std::optional<library::LibraryFileLocation>> locate(QString itemKey) override;
  std::optional<library::MediaEntry> indexedItem(const QString& itemKey) const override;

 private:
  library::LibraryLocator& locator_;
  std::function<library::LibraryIndexState()> state_;
};

}  // namespace vellora::backup
