// The enumerations of the shell's views: each member in declaration order, its text form
// "Type.member" and back.

#include "app/core/enum_text.h"
#include "app/l10n/hour_format.h"
#include "app/shell/library_preparation.h"
#include "app/shell/settings_values.h"
#include "app/shell/sign_in_busy.h"
#include "app/views/settings/settings_section_state.h"

#include <gtest/gtest.h>

namespace {

using namespace vellora;

// The text forms of every member, in order, and whether each reads back as itself.
template <typename E>
std::pair<QStringList, bool> textForms() {
  QStringList texts;
  bool roundTrips = true;
  // Walks the members in the order enumValues gives them, so the resulting list also pins the
  // order of declaration.
  for (E value : core::enumValues<E>()) {
    texts << core::enumText(value);
    // The text is parsed into an optional, and an empty optional equals no member, so a text that
    // cannot be read counts as a failure. One failure leaves the flag false for all later members.
    roundTrips = roundTrips && core::enumFromText<E>(core::enumText(value)) == value;
  }
  return {texts, roundTrips};
}

// The expected texts are written out in full, so renaming, adding or moving a member shows up
// here. SignInBusy has the prefix "_Busy", which shows that the text's type name need not match
// the C++ name.
TEST(ShellEnumsTest, TextFormsInDeclarationOrderReadBack) {
  const struct {
    std::pair<QStringList, bool> forms;
    QStringList expected;
  } cases[] = {
      {textForms<shell::AppStateStatus>(), {"AppStateStatus.initial", "AppStateStatus.loaded"}},
      {textForms<shell::HomeBarAction>(),
       {"HomeBarAction.timeline", "HomeBarAction.albums", "HomeBarAction.filter"}},
      {textForms<shell::HomeView>(), {"HomeView.timeline", "HomeView.calendar"}},
      {textForms<l10n::TimeFormat>(), {"TimeFormat.half", "TimeFormat.full"}},
      {textForms<shell::DesktopAppStatus>(),
       {"DesktopAppStatus.preparing", "DesktopAppStatus.ready", "DesktopAppStatus.failed"}},
      {textForms<views::SettingsSaveStatus>(),
       {"SettingsSaveStatus.ready", "SettingsSaveStatus.saving", "SettingsSaveStatus.saved",
        "SettingsSaveStatus.failed"}},
      {textForms<views::SettingsSectionId>(),
       {"SettingsSectionId.appearance", "SettingsSectionId.gallery", "SettingsSectionId.folders",
        "SettingsSectionId.privacy", "SettingsSectionId.account", "SettingsSectionId.backup",
        "SettingsSectionId.more"}},
      {textForms<shell::SignInBusy>(), {"_Busy.none", "_Busy.google", "_Busy.apple"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.forms.first, c.expected);
    // The flag alone does not say which member failed, so the message adds the row's expected
    // texts to identify the enumeration.
    EXPECT_TRUE(c.forms.second) << c.expected.join(u' ').toStdString();
  }
  // Another type's member name is no member here.
  EXPECT_EQ(core::enumFromText<shell::SignInBusy>(u"_Busy.microsoft"), std::nullopt);
}

}  // namespace
