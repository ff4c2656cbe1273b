#pragma once

#include "app/library/library_index.h"
#include "app/library/library_index_lookups.h"
#include "app/library/media_entry.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellora::library {

// A key table built over an earlier published list while the index went on, and the ids of
// every change published since that list (each change's ids as it named them).
struct PendingKeyTable {
  KeyPositions table;
  std::vector<QStringList> changedSince;
};

// What following one read of changed rows gives. Made on a pool thread; whatever it holds
// is let go of there too.
struct FollowedState {
  std::optional<LibraryIndexState> next;  // none when nothing would change
  QStringList ids;                        // the ids followed, given back
  std::size_t keyChanges = 0;             // keys the next state's key table has changed
};

// Makes the state that follows a read of changed rows, with its lookups made from the state
// before instead of from every item again. Any thread.
class LibraryIndexFollow {
 public:
  // `base` with the items of `ids` read again: each id's item (if listed) out, its row's
  // item (from `rows`, newest first; if it has one and is not hidden) in. The key table
  // follows `base`'s, or `rebuilt` when given (a table of an earlier list of the index).
  static FollowedState follow(const LibraryIndexState& base, QStringList ids,
                              std::vector<MediaEntry> rows, const QSet<QString>& hidden,
                              const PendingKeyTable* rebuilt);
};

}  // namespace vellora::library
