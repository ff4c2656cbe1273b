/*
 * Cuts a comma-separated member list into names, keeping their order so that an index matches the
 * enumerator's value.
 */
#include "app/core/enum_text.h"

namespace vellora::core::detail {

QStringList splitEnumMembers(std::string_view memberList) {
  QStringList names;
  const QString all =
      QString::fromLatin1(memberList.data(), static_cast<qsizetype>(memberList.size()));
  for (const QString& part : all.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    // In "a, b", the second part still starts with a space.
    names.append(part.trimmed());
  }
  return names;
}

}  // namespace vellora::core::detail
