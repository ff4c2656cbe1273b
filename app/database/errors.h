#pragma once

#include <QString>

#include <stdexcept>

namespace vellora::database {

// A failure of the database layer: SQLite's own error (with its extended result code), a
// file that cannot be opened, or a programming error such as a NOT NULL column read back
// empty. what() is the message as UTF-8.
class DatabaseException : public std::runtime_error {
 public:
  explicit DatabaseException(const QString& message, int sqliteCode = 0)
      : std::runtime_error(message.toStdString()), message_(message), sqliteCode_(sqliteCode) {}

  const QString& message() const { return message_; }
  // SQLite's extended result code, or 0 when the failure is not SQLite's.
  int sqliteCode() const { return sqliteCode_; }

 private:
  QString message_;
  int sqliteCode_;
};

}  // namespace vellora::database
