#pragma once

#include <QString>

class QObject;

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// How many items a day, an album or a section holds, as the views write it: "No items",
// "1 item", or the number (plain digits) and " items" in English; the language's own forms
// when `texts` is given.
QString countMessage(qint64 count, const l10n::AppLocalizations* texts = nullptr);
// The same in the language of the localization scope around `position` (English without one).
QString countMessageAt(qint64 count, const QObject* position);

}  // namespace vellora::views
