#pragma once

#include <QString>

#include <random>

class QRandomGenerator;

namespace vellora::library {

// 32 lower-case hexadecimal digits from 16 random bytes: the ids of roots and (after "f:")
// of library items. Draws from the system's secure generator unless a caller (a test)
// passes another one. Any thread.
QString randomHexId(QRandomGenerator* generator = nullptr);

// The same kind of id from a generator seeded once from the system's: for the many ids of a
// scan, where asking the system for every id costs more than the rest of the row. One
// thread at a time.
class RandomHexIds {
 public:
  RandomHexIds();
  QString next();

 private:
  std::mt19937_64 engine_;
};

}  // namespace vellora::library
