/*
 * Checks that an unset time format counts as full, and that views are rebuilt just when the format
 * they use changes. A fake settings holder emits whole states; each fake view listens through an
 * HourFormatSelection, whose callback makes the view build again with a new selection. The build
 * counter then shows which changes got through.
 */
#include "app/l10n/hour_format.h"

#include "app/core/state_holder.h"

#include <gtest/gtest.h>

#include <memory>

using vellora::l10n::HourFormatSelection;
using vellora::l10n::TimeFormat;

namespace {

// The app settings as far as these tests need them: the time format and one other setting.
struct FakeSettingsState {
  std::optional<TimeFormat> timeFormat;
  int gridColumns = 4;
  friend bool operator==(const FakeSettingsState&, const FakeSettingsState&) = default;
};

class FakeSettings : public vellora::core::StateHolder<FakeSettingsState> {
 public:
  FakeSettings() : StateHolder(FakeSettingsState{}) {}
  void apply(FakeSettingsState next) { emitState(std::move(next)); }
};

// A view that builds its date texts with the selected hour format, as the grid and the viewer
// do: each build makes a new selection (and with it a new formatter).
class FakeView {
 public:
  explicit FakeView(const FakeSettings& settings) : settings_(settings) { build(); }
  // The constructor's own build makes this 1, so a view that was not rebuilt reads 1, not 0.
  int builds = 0;
  TimeFormat formatterHourFormat = TimeFormat::half;

 private:
  void build() {
    ++builds;
    // On a rebuild this runs inside the old selection's callback. The new selection is complete
    // before the assignment destroys the old one.
    selection_ =
        std::make_unique<HourFormatSelection<FakeSettings>>(settings_, [this] { build(); });
    formatterHourFormat = selection_->value();
  }
  const FakeSettings& settings_;
  std::unique_ptr<HourFormatSelection<FakeSettings>> selection_;
};

TEST(HourFormatTest, TwentyFourHoursUntilTheSettingsSayOtherwise) {
  FakeSettings settings;
  EXPECT_EQ(vellora::l10n::hourFormatOfSettings(settings), TimeFormat::full);
  settings.apply({TimeFormat::half});
  EXPECT_EQ(vellora::l10n::hourFormatOfSettings(settings), TimeFormat::half);
  settings.apply({TimeFormat::full});
  EXPECT_EQ(vellora::l10n::hourFormatOfSettings(settings), TimeFormat::full);
}

struct ChangeCase {
  const char* what;
  FakeSettingsState from;
  FakeSettingsState to;
  bool rebuilds;
};

TEST(HourFormatTest, ViewsRebuildOnlyWhenTheSelectedHourFormatChanges) {
  const ChangeCase cases[] = {
      {"unset to full", {}, {TimeFormat::full}, false},
      {"unset to half", {}, {TimeFormat::half}, true},
      {"half to full", {TimeFormat::half}, {TimeFormat::full}, true},
      {"full to half", {TimeFormat::full}, {TimeFormat::half}, true},
      {"full to unset", {TimeFormat::full}, {}, false},
      {"half to unset", {TimeFormat::half}, {}, true},
      {"other setting only", {TimeFormat::half, 4}, {TimeFormat::half, 5}, false},
      {"other setting, unset", {std::nullopt, 3}, {std::nullopt, 5}, false},
  };
  for (const ChangeCase& c : cases) {
    FakeSettings settings;
    settings.apply(c.from);
    FakeView view(settings);
    // Two views share one holder: each replaces its selection while the change is being delivered,
    // and the other must still hear of it.
    FakeView secondView(settings);
    settings.apply(c.to);
    // One build comes from the constructor. Unset to full adds none, since both read as full;
    // unset to half adds one.
    const int expectedBuilds = c.rebuilds ? 2 : 1;
    EXPECT_EQ(view.builds, expectedBuilds) << c.what;
    EXPECT_EQ(secondView.builds, expectedBuilds) << c.what;
    EXPECT_EQ(view.formatterHourFormat, vellora::l10n::hourFormatOfSettings(settings)) << c.what;
  }
}

TEST(HourFormatTest, RebuiltViewFollowsLaterChangesToo) {
  FakeSettings settings;
  FakeView view(settings);
  settings.apply({TimeFormat::half});
  settings.apply({TimeFormat::half, 5});
  settings.apply({TimeFormat::full});
  // The constructor, unset to half and half to full make three; the step that changes only
  // gridColumns adds none.
  EXPECT_EQ(view.builds, 3);
  EXPECT_EQ(view.formatterHourFormat, TimeFormat::full);
}

}  // namespace
