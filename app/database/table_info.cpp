/*
 * Turns declared columns and tables into the SQL that creates them, and maps the bit mask of a
 * write back to column names.
 */
#include "app/database/table_info.h"

namespace vellora::database {

using namespace Qt::StringLiterals;

QString ColumnInfo::sqlType() const {
  switch (kind) {
    case ColumnKind::text:
      return QStringLiteral("TEXT");
    case ColumnKind::bytes:
      return QStringLiteral("BLOB");
    case ColumnKind::integer:
    case ColumnKind::boolean:
    case ColumnKind::dateTime:
      break;
  }
  // Booleans and date-times share INTEGER because DbValue stores them as 1 or 0 and as whole
  // seconds.
  return QStringLiteral("INTEGER");
}

QString ColumnInfo::definitionSql() const {
  QString sql = name + u' ' + sqlType() + (nullable ? u" NULL"_s : u" NOT NULL"_s);
  if (!defaultSql.isEmpty()) sql += u" DEFAULT "_s + defaultSql;
  if (!constraint.isEmpty()) sql += u' ' + constraint;
  return sql;
}

const ColumnInfo* TableInfo::column(const QString& columnName) const {
  for (const ColumnInfo& c : columns) {
    // Points into `columns`, so it is valid only while that vector stays unchanged.
    if (c.name == columnName) return &c;
  }
  return nullptr;
}

bool TableInfo::autoIncrement() const {
  for (const ColumnInfo& c : columns) {
    // The whole constraint must equal this text; createSql() relies on the answer to avoid
    // declaring the key twice.
    if (c.constraint == u"PRIMARY KEY AUTOINCREMENT"_s) return true;
  }
  return false;
}

QString TableInfo::createSql() const {
  QStringList parts;
  for (const ColumnInfo& c : columns) parts << c.definitionSql();
  QString sql = u"CREATE TABLE IF NOT EXISTS "_s + name + u" ("_s + parts.join(u", "_s);
  // An automatically numbered column carries its key in its own definition.
  if (!autoIncrement()) sql += u", PRIMARY KEY ("_s + primaryKey.join(u", "_s) + u')';
  sql += u");"_s;
  return sql;
}

const QString& TableInfo::columnNameAt(int i) const {
  // Static, because the function returns a reference that must outlive the call. The index must
  // not be negative.
  static const QString rowid = QStringLiteral("rowid");
  return i < int(columns.size()) ? columns[std::size_t(i)].name : rowid;
}

std::vector<std::pair<QString, DbValue>> ColumnValues::named(const TableInfo& table) const {
  std::vector<std::pair<QString, DbValue>> out;
  std::size_t next = 0;
  for (int i = 0; i < 64 && next < values.size(); ++i) {
    // Values are packed without gaps: mask 5 with values {a, b} pairs a with column 0 and b with
    // column 2. This holds only if add() was called with rising indexes.
    if (mask & (std::uint64_t(1) << i)) out.emplace_back(table.columnNameAt(i), values[next++]);
  }
  return out;
}

}  // namespace vellora::database
