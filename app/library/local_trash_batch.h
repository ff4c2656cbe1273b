#pragma once

#include "app/database/tables/library_index_tables.h"
#include "app/library/system_trash.h"

#include <QStringList>

#include <vector>

namespace vellora::library {

// What one move of library files to the system trash did: the whole rows of the items that
// went (kept so that an undo writes them back unchanged), every file moved (the items' own
// files first, then the paired videos of live photos), and the keys asked for that did not
// go, in the order asked. An immutable value.
struct LocalTrashBatch {
  std::vector<database::LibraryItemRow> rows;
  std::vector<TrashedFileMove> moves;
  QStringList notMovedKeys;

  QStringList itemIds() const {
    QStringList ids;
    ids.reserve(qsizetype(rows.size()));
    for (const database::LibraryItemRow& row : rows) ids << row.id;
    return ids;
  }
  bool isEmpty() const { return rows.empty(); }
  bool operator==(const LocalTrashBatch&) const = default;
};

}  // namespace vellora::library
