#pragma once

#include "app/database/sql_value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vellora::database {

enum class ColumnKind { text, integer, boolean, dateTime, bytes };

// One column of a table as the schema declares it.
struct ColumnInfo {
  QString name;   // snake_case, as in SQL
  QString field;  // lowerCamelCase, as in the row type
  ColumnKind kind;
  bool nullable;
  QString defaultSql;  // an SQL literal, or empty for none
  QString constraint;  // CHECK (...), UNIQUE or PRIMARY KEY AUTOINCREMENT; empty for none
  bool rowidAlias;     // the single INTEGER key: numbered by the database when absent
  bool required;       // NOT NULL, no default, not numbered by the database
  int minLength;       // UTF-16 code units checked on write; 0 for no check
  int maxLength;

  // "name TYPE NOT NULL DEFAULT x CONSTRAINT", as CREATE TABLE and ADD COLUMN write it.
  QString definitionSql() const;
  QString sqlType() const;
};

// A table as the schema declares it; the generated row types own one each.
struct TableInfo {
  QString name;
  QString rowType;
  QString companionType;
  std::vector<ColumnInfo> columns;
  QStringList primaryKey;
  bool hasRowidField;  // the companion carries a trailing `rowid`

  // The column of a name; nullptr when the table has none.
  const ColumnInfo* column(const QString& name) const;
  bool autoIncrement() const;
  // "CREATE TABLE IF NOT EXISTS name (columns, PRIMARY KEY (...));"
  QString createSql() const;
  // The SQL name of the value at index i of ColumnValues (a column, or "rowid" after them).
  const QString& columnNameAt(int i) const;
};

// An index, created by its own statement.
struct IndexInfo {
  QString name;
  QString createSql;
};

// The values one write sends: a bit per column present, the values in column order. The
// bit after the last column is `rowid`.
struct ColumnValues {
  std::uint64_t mask = 0;
  std::vector<DbValue> values;

  void add(int index, DbValue value) {
    mask |= std::uint64_t(1) << index;
    values.push_back(std::move(value));
  }
  bool empty() const { return mask == 0; }
  // Column name to value, in column order (the column map of a row or companion).
  std::vector<std::pair<QString, DbValue>> named(const TableInfo& table) const;
};

// A table of one database object, possibly under an alias ("excluded" in an upsert). Two
// handles are equal when they name the same table, alias and database object.
class TableHandle {
 public:
  TableHandle(const TableInfo& info, const void* database, QString alias = {})
      : info_(&info), database_(database), alias_(std::move(alias)) {}

  const TableInfo& info() const { return *info_; }
  const QString& name() const { return info_->name; }
  const QString& alias() const { return alias_; }
  TableHandle withAlias(QString alias) const {
    return TableHandle(*info_, database_, std::move(alias));
  }

  friend bool operator==(const TableHandle&, const TableHandle&) = default;

 private:
  const TableInfo* info_;
  const void* database_;
  QString alias_;
};

}  // namespace vellora::database
