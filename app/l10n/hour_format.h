#pragma once

#include "app/core/enum_text.h"
#include "app/core/stream.h"

#include <concepts>
#include <functional>
#include <optional>

namespace vellora::l10n {

// The clock of time-of-day texts: half is the 12-hour clock, full the 24-hour clock. A
// setting, stored by member name.
VELLORA_ENUM(TimeFormat, half, full)

// What the hour format reads of the app settings holder: its current state's time format
// (unset until the start-up settings are applied) and the stream of its later states.
template <typename Settings>
concept TimeFormatSettings = requires(const Settings& settings) {
  { settings.state().timeFormat } -> std::convertible_to<std::optional<TimeFormat>>;
  settings.states().listen([](const auto&) {});
};

// The hour format of the settings' current state; the 24-hour clock while none is set.
template <TimeFormatSettings Settings>
TimeFormat hourFormatOfSettings(const Settings& settings) {
  return std::optional<TimeFormat>(settings.state().timeFormat).value_or(TimeFormat::full);
}

// The hour format a view's date texts were built with, kept in step with the settings. The
// view makes one while it builds and makes its date formatter from value(); when a new
// settings state selects another hour format, rebuild runs (the view builds again, with a new
// formatter). A new state that selects the same hour format, because only other settings
// changed or an unset format became full, asks for nothing.
//
// UI thread. `settings` must outlive the selection; rebuild may destroy the selection.
template <TimeFormatSettings Settings>
class HourFormatSelection {
 public:
  HourFormatSelection(const Settings& settings, std::function<void()> rebuild)
      : value_(hourFormatOfSettings(settings)), rebuild_(std::move(rebuild)) {
    subscription_ = settings.states().listen([this, &settings](const auto&) {
      const TimeFormat selected = hourFormatOfSettings(settings);
      if (selected == value_) return;
      value_ = selected;
      // A copy: the rebuild may destroy this selection with its members.
      if (auto rebuild = rebuild_) rebuild();
    });
  }
  HourFormatSelection(const HourFormatSelection&) = delete;
  HourFormatSelection& operator=(const HourFormatSelection&) = delete;

  TimeFormat value() const { return value_; }

 private:
  TimeFormat value_;
  std::function<void()> rebuild_;
  core::Subscription subscription_;
};

}  // namespace vellora::l10n
