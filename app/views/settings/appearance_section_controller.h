#pragma once

#include "app/kit/theme/kit_enums.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/hour_format.h"
#include "app/shell/app_settings_state.h"
#include "app/views/settings/settings_section_state.h"

#include <functional>

namespace vellora::shell {
class SettingsRepository;
}

namespace vellora::views {

// The appearance section's value, fields in the order they are saved.
struct AppearanceSettings {
  kit::QfThemeMode themeMode = kit::QfThemeMode::system;
  kit::QfThemeVariant lightVariant = kit::QfThemeVariant::standard;
  kit::QfThemeVariant darkVariant = kit::QfThemeVariant::standard;
  l10n::AppLanguages language = l10n::AppLanguages::english;
  kit::QfFontFamily fontFamily = kit::QfFontFamily::notoSans;
  l10n::TimeFormat timeFormat = l10n::TimeFormat::half;
  kit::QfWeekFirstDay weekFirstDay = kit::QfWeekFirstDay::sunday;

  auto fields() const {
    return std::tie(themeMode, lightVariant, darkVariant, language, fontFamily, timeFormat,
                    weekFirstDay);
  }
  VELLORA_VALUE(AppearanceSettings)
};

// The app settings state's appearance, with the defaults of values not read yet: the 12-hour
// clock for English and the 24-hour clock otherwise.
AppearanceSettings appearanceOf(const shell::AppSettingsState& state);

// Loads the appearance from the current app settings state and writes each changed field
// through the settings repository, in field order; the first failing write ends the save.
// The repository must outlive the controller. UI thread only.
class AppearanceSectionController final : public SettingsSectionController<AppearanceSettings> {
 public:
  AppearanceSectionController(shell::SettingsRepository& repository,
                              std::function<shell::AppSettingsState()> appSettings)
      : repository_(repository), appSettings_(std::move(appSettings)) {}

 protected:
  QCoro::Task<AppearanceSettings> readValue() override;
  QCoro::Task<> writeValue(AppearanceSettings saved, AppearanceSettings edited) override;

 private:
  shell::SettingsRepository& repository_;
  std::function<shell::AppSettingsState()> appSettings_;
};

}  // namespace vellora::views
