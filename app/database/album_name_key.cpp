/*
 * Reduces a name to a key in which case and accents no longer count: the text is lower-cased and
 * split into code points, and each point is dropped, replaced through a shared fold table or kept
 * as it is.
 */
#include "app/database/album_name_key.h"

#include <QHash>

namespace vellora::database {
namespace {

// Each accented lower-case letter and the text it folds to. Upper-case letters reach the
// table already lower-cased.
QHash<char32_t, QString> buildFoldTable() {
  const std::pair<const char*, const char*> rows[] = {
      {"a", "àáâãäåāăą"},  {"c", "çćĉċč"},     {"d", "ďđ"},  {"e", "èéêëēĕėęě"}, {"g", "ĝğġģ"},
      {"h", "ĥħ"},         {"i", "ìíîïĩīĭįı"}, {"j", "ĵ"},   {"k", "ķ"},         {"l", "ĺļľŀł"},
      {"n", "ñńņňŉ"},      {"o", "òóôõöøōŏő"}, {"r", "ŕŗř"}, {"s", "śŝşš"},      {"t", "ţťŧ"},
      {"u", "ùúûüũūŭůűų"}, {"w", "ŵ"},         {"y", "ýÿŷ"}, {"z", "źżž"},       {"ae", "æ"},
      {"oe", "œ"},         {"ss", "ß"},
  };
  QHash<char32_t, QString> table;
  for (const auto& [replacement, letters] : rows) {
    for (char32_t letter : QString::fromUtf8(letters).toUcs4())
      table.insert(letter, QString::fromLatin1(replacement));
  }
  return table;
}

const QHash<char32_t, QString>& foldTable() {
  static const QHash<char32_t, QString> table = buildFoldTable();  // built on first use
  return table;
}

}  // namespace

QString foldNameKey(const QString& text) {
  const QHash<char32_t, QString>& table = foldTable();
  QString key;
  // Only a first estimate: "ß" and "æ" each grow to two letters.
  key.reserve(text.size());
  for (char32_t point : text.toLower().toUcs4()) {
    // Combining marks are dropped, so "e" followed by U+0301 gives "e", the same key that the
    // single letter "é" gets from the table.
    if (point >= 0x0300 && point <= 0x036F) continue;
    const auto found = table.constFind(point);
    if (found != table.constEnd()) {
      key += *found;
    } else {
      key += QString::fromUcs4(&point, 1);
    }
  }
  return key;
}

// Only outer whitespace goes, inner spaces stay: " Straße 1 " gives "strasse 1".
QString albumNameKey(const QString& name) {
  return foldNameKey(name.trimmed());
}

}  // namespace vellora::database
