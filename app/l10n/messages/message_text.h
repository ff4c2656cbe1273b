#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>

namespace vellora::l10n {

// Joins the literal pieces and placeholder values of a filled-in message, in order, with one
// allocation. Nothing is escaped or trimmed.
inline QString joinText(std::initializer_list<QStringView> pieces) {
  qsizetype size = 0;
  for (QStringView piece : pieces) size += piece.size();
  QString text;
  text.reserve(size);
  for (QStringView piece : pieces) text.append(piece);
  return text;
}

}  // namespace vellora::l10n
