#include "app/library/media_entry.h"

namespace vellora::library {

int compareNumberAware(const QString& a, const QString& b) {
  bool aIsNumber = false;
  bool bIsNumber = false;
  const qlonglong x = a.toLongLong(&aIsNumber);
  const qlonglong y = b.toLongLong(&bIsNumber);
  if (aIsNumber && bIsNumber) return x < y ? -1 : (x > y ? 1 : 0);
  return QString::compare(a, b, Qt::CaseSensitive);
}

int MediaEntry::compareNewestFirst(const MediaEntry& a, const MediaEntry& b) {
  if (a.takenTime != b.takenTime) return a.takenTime > b.takenTime ? -1 : 1;
  return -compareNumberAware(a.key, b.key);
}

}  // namespace vellora::library
