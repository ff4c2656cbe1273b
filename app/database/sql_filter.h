#pragma once

#include "app/database/session.h"

#include <QString>

#include <span>
#include <string>

namespace vellora::database {

// A WHERE condition with its bound values, to be put after "WHERE " (or joined with AND).
// Column names in `sql` come from constants; every value is a parameter.
struct SqlFilter {
  std::string sql;
  Params params;
};

// "<column> IN (?, ...)" for at most kChunkSize values (more throw DatabaseException: split
// them with chunkList first). An empty list gives a condition that holds for no row.
SqlFilter inFilter(std::string_view column, std::span<const QString> values);

// A text escaped for LIKE ... ESCAPE '\': "\" becomes "\\", "%" becomes "\%" and "_" "\_".
QString escapeLike(const QString& text);

}  // namespace vellora::database
