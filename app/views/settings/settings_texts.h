#pragma once

#include "app/kit/theme/kit_enums.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/locale_id.h"
#include "app/views/settings/settings_section_state.h"

#include <QString>
#include <QTime>

class QObject;

namespace vellora::l10n {
class VelloraCoreLocalizations;
}

namespace vellora::views {

// The texts of the settings pages that are not one catalog message.

// The sidebar label of a section.
QString settingsSectionLabel(SettingsSectionId section, const QObject* place);

// A cache limit in megabytes: gigabytes above 999 ("2 GB"), else megabytes ("500 MB").
QString cacheLimitLabel(int megabytes, const l10n::VelloraCoreLocalizations& texts,
                        const l10n::LocaleId& locale);

// A time of day in the locale's hour-and-minute form ("8:00 AM" in English, "08:00" in German).
QString hourMinuteText(QTime time, const l10n::LocaleId& locale);

// The name of a language in the current interface language.
QString languageName(l10n::AppLanguages language, const l10n::VelloraCoreLocalizations& texts);

// One sentence that shows every letter of a language's alphabet in a font.
QString fontSampleText(l10n::AppLanguages language);

// The locale of the nearest localization scope ("en" without one).
l10n::LocaleId localeOf(const QObject* place);

}  // namespace vellora::views
