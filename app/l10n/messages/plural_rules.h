#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vellora::l10n {

// CLDR plural categories.
enum class PluralCategory { zero, one, two, few, many, other };

// The CLDR category of a whole count in a language class's locale ("de" … "uk", "pt_BR").
// Esperanto, Japanese and any locale without rules of its own give `other` for every count.
PluralCategory pluralCategory(QStringView localeName, qint64 count);

// The forms one plural message has in one language; `other` always exists.
struct PluralForms {
  std::optional<QString> zero;
  std::optional<QString> one;
  std::optional<QString> two;
  std::optional<QString> few;
  std::optional<QString> many;
  QString other;
  // False when the one form does not show the count (it writes a literal "1", or no number).
  bool oneShowsCount = true;
};

// Picks the form a count shows: an exact 0, 1 or 2 takes the zero, one or two form when the
// message has it; otherwise the count's category decides, falling back to `other` (and `two` to
// `few`) when the message lacks that category's form. A one form that does not show the count
// serves the count 1 only: other counts of the one category (0 in French and Portuguese) take
// `other`, so no text claims "1" for another number.
QString selectPluralForm(qint64 count, QStringView localeName, PluralForms forms);

}  // namespace vellora::l10n
