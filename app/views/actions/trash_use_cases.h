#pragma once

#include "app/views/actions/cloud_trash_marks.h"
#include "app/views/actions/trash_records.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::library {
class CatalogLinkPurger;
class LibraryIndex;
class LibraryService;
}  // namespace vellora::library

// The use cases behind the trash command and its undo. Each holds its collaborators, which
// must outlive it; `call` may be replaced (tests put failing ones in). UI thread only.

namespace vellora::views {

// Moves the files of the entries that are on this computer to the system trash and takes
// the items that went out of the published index at once.
class TrashLocalItems {
 public:
  TrashLocalItems(library::LibraryService& library, library::LibraryIndex& index)
      : library_(library), index_(index) {}
  virtual ~TrashLocalItems() = default;
  virtual QCoro::Task<LocalTrashOutcome> call(std::vector<library::MediaEntry> entries);

 private:
  library::LibraryService& library_;
  library::LibraryIndex& index_;
};

// Brings an outcome's files and rows back and puts the items that came back into the
// published index; answers those items.
class RestoreTrashedItems {
 public:
  RestoreTrashedItems(library::LibraryService& library, library::LibraryIndex& index)
      : library_(library), index_(index) {}
  virtual ~RestoreTrashedItems() = default;
  virtual QCoro::Task<std::vector<library::MediaEntry>> call(LocalTrashOutcomeRef outcome);

 private:
  library::LibraryService& library_;
  library::LibraryIndex& index_;
};

// Deletes the catalog marks (album members, favourites, hidden marks, album covers) of the
// items of an outcome once its files stay in the trash.
class ClearTrashedMarks {
 public:
  explicit ClearTrashedMarks(library::CatalogLinkPurger& purger) : purger_(purger) {}
  virtual ~ClearTrashedMarks() = default;
  virtual QCoro::Task<> call(LocalTrashOutcomeRef outcome);

 private:
  library::CatalogLinkPurger& purger_;
};

// Hands the cloud copies of the entries (those that carry a content id and are not only on
// this computer) to the Cloud Trash; nothing while the cloud is not bound.
class TrashCloudItems {
 public:
  explicit TrashCloudItems(CloudTrashMarks& cloud) : cloud_(cloud) {}
  virtual ~TrashCloudItems() = default;
  virtual QCoro::Task<CloudTrashOutcome> call(CloudTrashRequest request);

 private:
  CloudTrashMarks& cloud_;
};

}  // namespace vellora::views
