#pragma once

#include "app/database/errors.h"
#include "app/database/sql_value.h"

#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace vellora::database {

class Rows;

// One row of a query result; valid while its Rows lives. Columns are read by name; a
// joined query names them "<prefix>.<column>" (SELECT a.id AS "a.id" ...).
class ResultRow {
 public:
  ResultRow(const Rows* rows, std::size_t index) : rows_(rows), index_(index) {}

  int columnCount() const;
  const DbValue& at(int column) const;
  // The value of a column; throws DatabaseException when the result has no such column.
  const DbValue& value(QStringView column) const { return value({}, column); }
  const DbValue& value(QStringView prefix, QStringView column) const;

  // A NOT NULL column: throws DatabaseException when it came back NULL.
  template <typename T>
  T read(QStringView prefix, QStringView column) const {
    const DbValue& v = value(prefix, column);
    if (v.isNull()) throwNull(prefix, column);
    return fromDb<T>(v);
  }
  template <typename T>
  T read(QStringView column) const {
    return read<T>({}, column);
  }
  // A NULL column: none for NULL.
  template <typename T>
  std::optional<T> readOptional(QStringView prefix, QStringView column) const {
    const DbValue& v = value(prefix, column);
    if (v.isNull()) return std::nullopt;
    return fromDb<T>(v);
  }
  template <typename T>
  std::optional<T> readOptional(QStringView column) const {
    return readOptional<T>({}, column);
  }

 private:
  [[noreturn]] static void throwNull(QStringView prefix, QStringView column);
  const Rows* rows_;
  std::size_t index_;
};

// The rows of one query, with their column names. Cheap to move.
class Rows {
 public:
  Rows() = default;
  Rows(std::shared_ptr<const QStringList> columns, std::vector<DbValue> cells);

  std::size_t size() const { return width_ == 0 ? 0 : cells_.size() / width_; }
  bool empty() const { return size() == 0; }
  ResultRow operator[](std::size_t i) const { return ResultRow(this, i); }
  const QStringList& columns() const;
  // Index of a column name, -1 when there is none.
  int indexOf(QStringView prefix, QStringView column) const;

  class Iterator {
   public:
    Iterator(const Rows* rows, std::size_t i) : rows_(rows), i_(i) {}
    ResultRow operator*() const { return ResultRow(rows_, i_); }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const Rows* rows_;
    std::size_t i_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  friend class ResultRow;
  std::shared_ptr<const QStringList> columns_;
  std::vector<DbValue> cells_;
  std::size_t width_ = 0;
};

}  // namespace vellora::database
