#pragma once

#include "app/core/clock.h"
#include "app/core/state_holder.h"
#include "app/shell/app_settings_state.h"
#include "app/shell/settings_repository.h"
#include "app/shell/startup_settings.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellora::shell {

// Holds the app settings state: reads every setting through its repository when the start-up
// settings arrive and whenever a refresh is asked, and writes the timeline order the View menu
// chooses. A read that fails is logged ("app_bloc: …") and its fallback used, so every read
// round ends with a published loaded state; a state equal to the current one is not published.
//
// Owns its repository; the clock (for the scheduled theme) must outlive it. UI thread only.
class AppSettingsHolder : public core::EventStateHolder<AppSettingsEvent, AppSettingsState> {
 public:
  explicit AppSettingsHolder(std::unique_ptr<SettingsRepository> repository,
                             const core::Clock& clock = core::RealClock::instance());

 protected:
  QCoro::Task<> onEvent(AppSettingsEvent event) override;

 private:
  struct Fallbacks {
    kit::QfThemeMode themeMode;
    kit::QfThemeVariant lightVariant;
    kit::QfThemeVariant darkVariant;
    l10n::AppLanguages language;
    std::optional<l10n::TimeFormat> timeFormat;
    kit::QfWeekFirstDay weekFirstDay;
    GridColumns gridColumns;
    kit::QfFontFamily fontFamily;
    HomeView homeView;
  };

  QCoro::Task<> applySettings(Fallbacks fallbacks);
  QCoro::Task<> changeTimelineOrder(TimelineOrder order);

  std::unique_ptr<SettingsRepository> repository_;
  const core::Clock& clock_;
};

}  // namespace vellora::shell
