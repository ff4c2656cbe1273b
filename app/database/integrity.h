#pragma once

#include "app/database/errors.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace vellora::database {

enum class WriteKind { insert, update };

// One problem the integrity check found: the field (lowerCamelCase) and what is wrong.
struct IntegrityReport {
  QString field;
  QString message;
  friend bool operator==(const IntegrityReport&, const IntegrityReport&) = default;
};

// A write refused before any SQL ran. Its message names the row or companion and lists
// every report:
//   "Sorry, <text form> cannot be used for that because: \n• <field>: <message>\n..."
class InvalidDataException : public DatabaseException {
 public:
  InvalidDataException(const QString& subject, std::vector<IntegrityReport> reports);
  const std::vector<IntegrityReport>& reports() const { return reports_; }

 private:
  std::vector<IntegrityReport> reports_;
};

inline const QString& requiredMessage() {
  static const QString text = QStringLiteral("This value was required, but isn't present");
  return text;
}

void reportMissing(std::vector<IntegrityReport>& reports, const QString& field);
// The length of a text in Unicode code points: a character outside the basic plane (an emoji)
// counts once, an unpaired surrogate once. The length checks and the album name rule count so.
qsizetype codePointLength(QStringView text);
// Length in code points (codePointLength); 0 means no bound on that side.
void checkLength(std::vector<IntegrityReport>& reports, const QString& field, const QString& text,
                 int minLength, int maxLength);
void checkDateTime(std::vector<IntegrityReport>& reports, const QString& field, const QDateTime& v);

// Throws InvalidDataException when a row (validate()) or companion (validate(kind)) has
// any report.
template <typename Row>
void checkRowIntegrity(const Row& row) {
  auto reports = row.validate();
  if (!reports.empty()) throw InvalidDataException(row.toString(), std::move(reports));
}
template <typename Companion>
void checkCompanionIntegrity(const Companion& companion, WriteKind kind) {
  auto reports = companion.validate(kind);
  if (!reports.empty()) throw InvalidDataException(companion.toString(), std::move(reports));
}

}  // namespace vellora::database
