/*
 * Builds condition text for queries: an IN list whose values travel beside the SQL as parameters,
 * and text whose LIKE wildcards count as plain characters.
 */
#include "app/database/sql_filter.h"

#include "app/database/chunk_list.h"

namespace vellora::database {

SqlFilter inFilter(std::string_view column, std::span<const QString> values) {
  if (values.size() > kChunkSize) {
    throw DatabaseException(QStringLiteral("an IN list takes at most %1 values, not %2")
                                .arg(kChunkSize)
                                .arg(values.size()));
  }
  // A bare 0 is false for a row, so no values means no match, with nothing to bind.
  if (values.empty()) return {"0", {}};
  SqlFilter filter{std::string(column) + " IN (" + placeholders(values.size()) + ")", {}};
  filter.params.reserve(values.size());
  for (const QString& v : values) filter.params.emplace_back(v);
  return filter;
}

QString escapeLike(const QString& text) {
  QString escaped = text;
  // Backslash first, so that the escapes added next are not escaped again.
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
  // By now "50%_a" has become "50\%\_a".
  escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
  return escaped;
}

}  // namespace vellora::database
