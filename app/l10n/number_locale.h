#pragma once

#include <QString>
#include <QStringView>

namespace vellora::l10n {

// The locale to hand to the number formatter for an interface locale name ("de", "pt_BR"):
// the name itself when numbers have symbols of their own under it, "fr" for Esperanto (its
// decimal and grouping signs are the French ones), "en" for anything else. Every number the
// interface shows with grouping or decimals goes through it; dates use the interface locale
// unchanged.
QString numberLocaleFor(QStringView localeName);

}  // namespace vellora::l10n
