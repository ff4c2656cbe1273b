/*
 * Picks the letter drawn for an account from the display name or, failing that, the e-mail,
 * cutting one whole grapheme so that a base letter and its combining marks stay together.
 */
#include "app/views/account/account_initial.h"

#include <QTextBoundaryFinder>

namespace vellora::views {

namespace {

QString firstGrapheme(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return end > 0 ? text.left(end) : text.left(1);
}

}  // namespace

std::optional<QString> accountInitial(const std::optional<QString>& displayName,
                                      const std::optional<QString>& email,
                                      const QString& languageCode) {
  QString source = displayName ? displayName->trimmed() : QString();
  if (source.isEmpty()) source = email ? email->trimmed() : QString();
  if (source.isEmpty()) return std::nullopt;
  QString initial = firstGrapheme(source);
  if (languageCode == QStringLiteral("tr") || languageCode == QStringLiteral("az")) {
    // QString::toUpper ignores the language and would turn "i" into "I"; replaced beforehand,
    // "ilker" under "tr" gives "İ".
    initial.replace(QChar(u'i'), QChar(u'\u0130'));
  }
  return initial.toUpper();
}

}  // namespace vellora::views
