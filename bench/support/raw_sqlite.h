#pragma once

// Binding helpers for the benchmarks' bare SQLite loops, which the layer is measured against.

#include <QString>

#include <sqlite3.h>

#include <optional>

namespace vellora::bench {

// The text stays owned by the caller until the statement has stepped.
inline void bindText(sqlite3_stmt* stmt, int i, const QString& text) {
  sqlite3_bind_text16(stmt, i, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
}

inline void bindOptional(sqlite3_stmt* stmt, int i, const std::optional<qint64>& value) {
  if (value) {
    sqlite3_bind_int64(stmt, i, *value);
  } else {
    sqlite3_bind_null(stmt, i);
  }
}

}  // namespace vellora::bench
