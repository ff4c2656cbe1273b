/*
 * Holds a query result as one flat run of cells plus a shared list of column names, and looks
 * values up by name. A ResultRow is only a pointer to its Rows and an index, so a read by name
 * goes through Rows::indexOf and then at(). Unknown names and NULLs in required columns end in a
 * DatabaseException.
 */
#include "app/database/result_rows.h"

namespace vellora::database {

using namespace Qt::StringLiterals;

// Without column names the width is 0, which size() reports as no rows instead of dividing by it.
Rows::Rows(std::shared_ptr<const QStringList> columns, std::vector<DbValue> cells)
    : columns_(std::move(columns)),
      cells_(std::move(cells)),
      width_(columns_ ? std::size_t(columns_->size()) : 0) {}

const QStringList& Rows::columns() const {
  static const QStringList none;
  return columns_ ? *columns_ : none;
}

int Rows::indexOf(QStringView prefix, QStringView column) const {
  if (!columns_) return -1;
  // Few columns: a linear scan without building "<prefix>.<column>" is the cheapest lookup.
  for (int i = 0; i < columns_->size(); ++i) {
    const QString& name = columns_->at(i);
    // Prefix "a" and column "id" match "a.id": length 1 + 1 + 2 = 4, dot at position 1.
    if (prefix.isEmpty()) {
      if (name == column) return i;
    } else if (name.size() == prefix.size() + 1 + column.size() && name.startsWith(prefix) &&
               name.at(prefix.size()) == u'.' &&
               QStringView(name).sliced(prefix.size() + 1) == column) {
      return i;
    }
  }
  return -1;
}

int ResultRow::columnCount() const {
  return int(rows_->width_);
}

const DbValue& ResultRow::at(int column) const {
  // Row 2, column 1 of a three-column result is cell 2 * 3 + 1 = 7. The column is not
  // range-checked here.
  return rows_->cells_[index_ * rows_->width_ + std::size_t(column)];
}

const DbValue& ResultRow::value(QStringView prefix, QStringView column) const {
  const int i = rows_->indexOf(prefix, column);
  if (i < 0) {
    const QString name =
        prefix.isEmpty() ? column.toString() : prefix.toString() + u'.' + column.toString();
    throw DatabaseException(QStringLiteral("the result has no column %1").arg(name));
  }
  return at(i);
}

void ResultRow::throwNull(QStringView prefix, QStringView column) {
  const QString name =
      prefix.isEmpty() ? column.toString() : prefix.toString() + u'.' + column.toString();
  throw DatabaseException(
      QStringLiteral("the NOT NULL column %1 came back without a value").arg(name));
}

}  // namespace vellora::database
