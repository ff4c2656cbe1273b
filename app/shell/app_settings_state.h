#pragma once

#include "app/core/value.h"
#include "app/kit/qf/theme_mode.h"
#include "app/kit/theme/kit_enums.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/hour_format.h"
#include "app/shell/settings_values.h"
#include "app/shell/startup_settings.h"

#include <QList>

#include <optional>
#include <tuple>
#include <variant>

namespace vellora::shell {

// The app-wide settings the window tree listens to. Fields without a value have not been read
// yet; their consumers use the start-up settings meanwhile. A plain value.
struct AppSettingsState {
  AppStateStatus status = AppStateStatus::initial;
  // The mode the window is told to show, computed from themeMode.
  std::optional<kit::ToolkitThemeMode> effectiveThemeMode;
  std::optional<kit::QfThemeMode> themeMode;
  std::optional<kit::QfThemeVariant> lightThemeVariant;
  std::optional<kit::QfThemeVariant> darkThemeVariant;
  std::optional<l10n::AppLanguages> language;
  std::optional<l10n::TimeFormat> timeFormat;
  kit::QfWeekFirstDay weekFirstDay = kit::QfWeekFirstDay::sunday;
  GridColumns gridColumns = GridColumns::four;
  ScrollingBehavior scrolling;
  TimelineOrder timelineOrder = TimelineOrder::newestFirst;
  std::optional<kit::QfFontFamily> fontFamily;
  HomeView homeView = HomeView::timeline;
  bool cloudBadges = false;
  QList<HomeBarAction> homeBarActions = {HomeBarAction::timeline, HomeBarAction::albums,
                                         HomeBarAction::filter};
  BarCustomization albumBar = BarCustomization::albumBarDefault();
  BarCustomization accountBar = BarCustomization::accountBarDefault();

  auto fields() const {
    return std::tie(status, effectiveThemeMode, themeMode, lightThemeVariant, darkThemeVariant,
                    language, timeFormat, weekFirstDay, gridColumns, scrolling, timelineOrder,
                    fontFamily, homeView, cloudBadges, homeBarActions, albumBar, accountBar);
  }
  VELLORA_VALUE(AppSettingsState)
};

// Sent once by the app root after its first frame, with the start-up settings.
struct StartupSettingsLoaded {
  StartupSettings settings;
};

// Read the settings again (the sync engine wrote some, a theme switch time passed, the app
// became active, the settings dialog saved).
struct AppSettingsRefreshRequested {};

// The View menu chose another timeline order.
struct TimelineOrderChanged {
  TimelineOrder order = TimelineOrder::newestFirst;
};

using AppSettingsEvent =
    std::variant<StartupSettingsLoaded, AppSettingsRefreshRequested, TimelineOrderChanged>;

}  // namespace vellora::shell
