#pragma once

#include "app/l10n/date_format.h"

namespace vellora::l10n {

// The Esperanto date symbols and skeleton patterns the interface uses. ICU has Esperanto data
// of its own, but not in the forms the interface writes ("la 3-a de marto 2024", 24-hour
// clock times throughout).
DateSymbols esperantoDateSymbols();
DatePatterns esperantoDatePatterns();

// Registers both with the date formatter under "eo". Runs once at start-up, before anything
// formats a date in Esperanto (formatters made earlier would use ICU's own data). UI thread.
void registerEsperantoDateFormats();

}  // namespace vellora::l10n
