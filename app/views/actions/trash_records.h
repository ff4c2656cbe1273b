#pragma once

#include "app/library/local_trash_batch.h"
#include "app/library/media_entry.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace vellora::views {

// What a move of local files to the system trash did: the batch of the library service, and
// the listed items whose files went and that left the index, in the order they were given.
// An immutable value; a pending undo and its timer refer to one by its shared object.
struct LocalTrashOutcome {
  library::LocalTrashBatch batch;
  std::vector<library::MediaEntry> movedEntries;

  int movedCount() const { return int(movedEntries.size()); }
  int notMovedCount() const { return int(batch.notMovedKeys.size()); }
  bool isEmpty() const { return movedEntries.empty(); }
  QStringList movedKeys() const {
    QStringList keys;
    keys.reserve(qsizetype(movedEntries.size()));
    for (const library::MediaEntry& entry : movedEntries) keys << entry.key();
    return keys;
  }
  bool operator==(const LocalTrashOutcome&) const = default;
};
using LocalTrashOutcomeRef = std::shared_ptr<const LocalTrashOutcome>;

// The items whose cloud copies go to the Cloud Trash.
struct CloudTrashRequest {
  std::vector<library::MediaEntry> entries;
};

// The content ids handed to the Cloud Trash.
struct CloudTrashOutcome {
  QStringList contentIds;
  int count() const { return int(contentIds.size()); }
  bool operator==(const CloudTrashOutcome&) const = default;
};

}  // namespace vellora::views
