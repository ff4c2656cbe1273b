/*
 * Translates between the app's stored settings and the appearance section's value. Reading fills
 * the gaps in the current app state with defaults; writing compares the saved value with the
 * edited one and stores only the differences, one after another.
 */
#include "app/views/settings/appearance_section_controller.h"

#include "app/shell/settings_repository.h"

namespace vellora::views {

AppearanceSettings appearanceOf(const shell::AppSettingsState& state) {
  AppearanceSettings value;
  value.themeMode = state.themeMode.value_or(kit::QfThemeMode::system);
  value.lightVariant = state.lightThemeVariant.value_or(kit::QfThemeVariant::standard);
  value.darkVariant = state.darkThemeVariant.value_or(kit::QfThemeVariant::standard);
  value.language = state.language.value_or(l10n::AppLanguages::english);
  value.fontFamily = state.fontFamily.value_or(kit::QfFontFamily::notoSans);
  // Must come after the language is set above, since the default depends on it. With neither
  // stored, the language becomes English and the format half; another language gives full. A
  // stored format wins over both.
  value.timeFormat = state.timeFormat.value_or(value.language == l10n::AppLanguages::english
                                                   ? l10n::TimeFormat::half
                                                   : l10n::TimeFormat::full);
  value.weekFirstDay = state.weekFirstDay;
  return value;
}

QCoro::Task<AppearanceSettings> AppearanceSectionController::readValue() {
  co_return appearanceOf(appSettings_());
}

// Both values are taken by copy because the coroutine may outlive the caller's arguments. There is
// no rollback: if theme mode and language changed and the language write throws, the theme mode
// stays written and later fields are not tried.
QCoro::Task<> AppearanceSectionController::writeValue(AppearanceSettings saved,
                                                      AppearanceSettings edited) {
  // Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.
  shell::SettingsRepository& r = repository_;
  if (edited.themeMode != saved.themeMode) {
    auto writing = r.setThemeMode(edited.themeMode);
    co_await std::move(writing);
  }
  if (edited.lightVariant != saved.lightVariant) {
    auto writing = r.setLightThemeVariant(edited.lightVariant);
    co_await std::move(writing);
  }
  if (edited.darkVariant != saved.darkVariant) {
    auto writing = r.setDarkThemeVariant(edited.darkVariant);
    co_await std::move(writing);
  }
  if (edited.language != saved.language) {
    auto writing = r.setAppLanguage(edited.language);
    co_await std::move(writing);
  }
  if (edited.fontFamily != saved.fontFamily) {
    auto writing = r.setFontFamily(edited.fontFamily);
    co_await std::move(writing);
  }
  if (edited.timeFormat != saved.timeFormat) {
    auto writing = r.setTimeFormat(edited.timeFormat);
    co_await std::move(writing);
  }
  if (edited.weekFirstDay != saved.weekFirstDay) {
    auto writing = r.setWeekFirstDay(edited.weekFirstDay);
    co_await std::move(writing);
  }
}

}  // namespace vellora::views
