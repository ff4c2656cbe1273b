#pragma once

#include "app/core/value.h"
#include "app/kit/theme/kit_enums.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/hour_format.h"
#include "app/l10n/locale_id.h"
#include "app/shell/settings_values.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <tuple>

namespace vellora::shell {

class SettingsRepository;

// The settings the first frame depends on, read before it is drawn.
struct StartupSettings {
  kit::QfThemeMode themeMode = kit::QfThemeMode::system;
  kit::QfThemeVariant lightVariant = kit::QfThemeVariant::standard;
  kit::QfThemeVariant darkVariant = kit::QfThemeVariant::standard;
  l10n::AppLanguages language = l10n::AppLanguages::english;
  l10n::TimeFormat timeFormat = l10n::TimeFormat::half;
  kit::QfWeekFirstDay weekFirstDay = kit::QfWeekFirstDay::sunday;
  GridColumns gridColumns = GridColumns::four;
  kit::QfFontFamily fontFamily = kit::QfFontFamily::notoSans;
  HomeView homeView = HomeView::timeline;

  auto fields() const {
    return std::tie(themeMode, lightVariant, darkVariant, language, timeFormat, weekFirstDay,
                    gridColumns, fontFamily, homeView);
  }
  QString toString() const;
  VELLORA_VALUE(StartupSettings)
};

// The clock a language uses when none is stored: 12-hour for english, 24-hour for the rest.
l10n::TimeFormat defaultTimeFormat(l10n::AppLanguages language);
// The first day of the week a language uses when none is stored: sunday for
// brazillianPortuguese, english and japanese, monday for the rest.
kit::QfWeekFirstDay defaultWeekFirstDay(l10n::AppLanguages language);

// Reads the start-up settings from the settings store, with the system's preferred locales and
// locale name for the language default. Never fails: each read that fails is logged ("main: …")
// and its fields keep their defaults. UI thread; `settings` must outlive the task.
QCoro::Task<StartupSettings> readStartupSettings(SettingsRepository& settings,
                                                 QList<l10n::LocaleId> preferredLocales,
                                                 QString systemLocaleName);

}  // namespace vellora::shell
