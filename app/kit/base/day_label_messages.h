#pragma once

#include "app/kit/base/relative_date_formatter.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/quenfield/quenfield_localizations.h"

#include <QObject>

#include <memory>

namespace vellora::kit {

// The day-label words of the interface: "Today" from the component kit's family, "Yesterday"
// and the day-and-time join from the app's family. Both objects must be present (throws
// std::invalid_argument otherwise).
std::shared_ptr<const DayLabelMessages> dayLabelMessages(
    std::shared_ptr<const l10n::AppLocalizations> app,
    std::shared_ptr<const l10n::QuenfieldLocalizations> kit);

// The same, from the localization scope around `position` (a widget that shows dates). A
// position without the app's family is a programming error (throws std::logic_error). UI thread.
std::shared_ptr<const DayLabelMessages> dayLabelMessagesOf(const QObject* position);

// A view's date labels: the messages and the interface locale of the scope around `position`,
// with the hour format the view selected (l10n::HourFormatSelection) and its reference moment.
RelativeDateFormatter relativeDateFormatterOf(const QObject* position, l10n::TimeFormat hourFormat,
                                              QDateTime reference);

}  // namespace vellora::kit
