// The settings dialog's operations without widgets: the discard question, closing, switching
// sections and the feedback of saves, over real preferences files.

#include "app/shell/app_settings_holder.h"
#include "app/views/settings/settings_dialog.h"
#include "tests/app/views/settings/settings_fakes.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using namespace vellora;
using namespace vellora::views;
using vellora::testing::await;
using vellora::testing::DeviceRig;
using vellora::testing::SettingsRig;
using vellora::testing::spinUntil;

namespace {

// The dialog is the last member and so is destroyed first, while the stores, the publisher and the
// counters that its services refer to are still alive.
struct DialogRig {
  SettingsRig settings;
  DeviceRig device;
  std::unique_ptr<vellora::testing::FlakySettingsRepository> repository = settings.repository();
  shell::AppSettingsState appState;
  core::Publisher<shell::AppSettingsState> appChanges;
  int zoom = 2;
  // The discard question: waits until the test answers (none: no answer yet).
  int questions = 0;
  std::optional<bool> answer;
  // With true, ask() returns answerWith at once; with false, the question stays open until the
  // test fills answer.
  bool answerNow = true;
  bool answerWith = false;
  int closes = 0;
  int trashShown = 0;
  QList<shell::AppSettingsEvent> sent;
  std::unique_ptr<SettingsDialog> dialog;

  explicit DialogRig(SettingsSectionId initial = SettingsSectionId::appearance) {
    appState.status = shell::AppStateStatus::loaded;
    // The services hold the rig by reference or pointer, so a test can change zoom, appState or
    // the answers after the dialog is built. The backup question here agrees to whatever was
    // edited.
    dialog = std::make_unique<SettingsDialog>(
        SettingsDialogServices{
            *repository, device.preferences, device.thumbnails, device.lock, device.backup,
            [this] { return appState; }, appChanges.stream(),
            [this](shell::AppSettingsEvent e) { sent << e; }, [this] { return zoom; },
            [this](int step) { zoom = step; },
            [](BackupSettings edited) -> QCoro::Task<std::optional<BackupSettings>> {
              co_return edited;
            },
            [this]() -> QCoro::Task<bool> { return ask(); }, [this] { ++closes; },
            [this] { ++trashShown; }},
        initial);
    dialog->open();
    // Waits for all four sections to load, because an edit made before the first load is dropped
    // and the tests edit right after building the rig.
    spinUntil([this] {
      return dialog->appearance().state().saved && dialog->gallery().state().saved &&
             dialog->privacy().state().saved && dialog->backup().state().saved;
    });
  }

  QCoro::Task<bool> ask() {
    ++questions;
    if (answerNow) co_return answerWith;
    while (!answer) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return *answer;
  }

  void editAppearance() {
    dialog->appearance().edit([](AppearanceSettings v) {
      v.themeMode = kit::QfThemeMode::dark;
      return v;
    });
  }
  void editPrivacy() { dialog->privacy().setEdited(30); }
};

TEST(SettingsDialogOperationsTest, ConfirmDiscard) {
  struct Case {
    const char* name;
    bool appearanceEdited;
    bool privacyEdited;
    bool answer;
    int questions;
    bool closed;
    bool editsKept;
  };
  // The question is put once for all edited sections together: two edits still count 1. A yes
  // resets both and closes, and a no leaves both as they were.
  const Case cases[] = {
      {"nothing edited: goes on without asking", false, false, false, 0, true, false},
      {"two edited, yes: one question, both reset", true, true, true, 1, true, false},
      {"two edited, no: edits kept, still open", true, true, false, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogRig rig;
    if (c.appearanceEdited) rig.editAppearance();
    if (c.privacyEdited) rig.editPrivacy();
    // Set before close(), because ask() reads it as soon as the question comes.
    rig.answerWith = c.answer;
    await(rig.dialog->close());
    EXPECT_EQ(rig.questions, c.questions);
    EXPECT_EQ(rig.closes, c.closed ? 1 : 0);
    EXPECT_EQ(rig.dialog->appearance().isEdited(), c.editsKept);
    EXPECT_EQ(rig.dialog->privacy().isEdited(), c.editsKept);
  }
}

TEST(SettingsDialogOperationsTest, ASecondRequestWhileAskingIsRefused) {
  DialogRig rig;
  rig.editAppearance();
  rig.answerNow = false;
  std::optional<bool> first;
  // A named closure: the coroutine keeps referring to its captures.
  auto ask = [&]() -> QCoro::Task<> {
    auto confirming = rig.dialog->confirmDiscard(rig.dialog->controllers());
    first = co_await std::move(confirming);
  };
  // Runs until the question waits for its answer, so the next lines meet a dialog that is already
  // asking.
  auto asking = ask();
  EXPECT_TRUE(rig.dialog->askingDiscard());
  // Refused with false at once, without a second question. close() goes the same way, so the
  // dialog stays open and the count stays at 1.
  EXPECT_FALSE(await(rig.dialog->confirmDiscard(rig.dialog->controllers())));
  await(rig.dialog->close());
  EXPECT_EQ(rig.closes, 0);
  EXPECT_EQ(rig.questions, 1);

  // Ends the wait in ask(); only the first request gets this yes, and it resets the edits.
  rig.answer = true;
  ASSERT_TRUE(spinUntil([&] { return first.has_value(); }));
  EXPECT_TRUE(*first);
  EXPECT_FALSE(rig.dialog->appearance().isEdited());
}

TEST(SettingsDialogOperationsTest, SwitchingSectionsAsksOnlyForTheSectionLeft) {
  DialogRig rig;
  // The same section, or a name that is no section: nothing.
  rig.editAppearance();
  await(rig.dialog->selectSection("appearance"));
  await(rig.dialog->selectSection("nowhere"));
  EXPECT_EQ(rig.questions, 0);

  // Privacy is edited but is not the section being left, so it must be neither asked about nor
  // reset.
  rig.editPrivacy();
  rig.answerWith = false;
  await(rig.dialog->selectSection("gallery"));
  EXPECT_EQ(rig.dialog->currentSection().value(), SettingsSectionId::appearance);

  rig.answerWith = true;
  await(rig.dialog->selectSection("gallery"));
  // One question for the refused switch and one for the accepted one; the two calls before them
  // added none.
  EXPECT_EQ(rig.questions, 2);
  EXPECT_EQ(rig.dialog->currentSection().value(), SettingsSectionId::gallery);
  EXPECT_FALSE(rig.dialog->appearance().isEdited());
  EXPECT_TRUE(rig.dialog->privacy().isEdited());

  // Leaving a section without controller never asks.
  await(rig.dialog->selectSection("folders"));
  await(rig.dialog->selectSection("more"));
  EXPECT_EQ(rig.questions, 2);
}

TEST(SettingsDialogOperationsTest, TheCloudTrashLinkClosesFirstThenShowsTheTrash) {
  DialogRig rig(SettingsSectionId::backup);
  // The backup section has no edits, so closing needs no question and the trash follows.
  await(rig.dialog->openCloudTrash());
  EXPECT_EQ(rig.closes, 1);
  EXPECT_EQ(rig.trashShown, 1);
}

TEST(SettingsDialogOperationsTest, AnEndedSaveAsksForARefreshAndReportsItsOutcome) {
  DialogRig rig;
  QList<SettingsSaveEnd> ends;
  auto listening = rig.dialog->saveEnds().listen([&](const SettingsSaveEnd& e) { ends << e; });
  rig.editAppearance();
  // Fails the one field that was edited, so the first save ends with false and keeps the edit for
  // the second.
  rig.repository->failingWrites = {"theme_mode"};
  await(rig.dialog->save(SettingsSectionId::appearance));
  rig.repository->failingWrites.clear();
  await(rig.dialog->save(SettingsSectionId::appearance));
  await(rig.dialog->save(SettingsSectionId::appearance));  // nothing left to save

  // Three saves give two ends: the failed one and its retry. The third has nothing to write and
  // reports nothing.
  EXPECT_EQ(ends, (QList<SettingsSaveEnd>{{SettingsSectionId::appearance, false},
                                          {SettingsSectionId::appearance, true}}));
  // The failed save asks for a refresh as well, since fields written before the failing one stay
  // in the store.
  EXPECT_EQ(rig.sent.size(), 2);
}

TEST(SettingsDialogOperationsTest, NewAppSettingsReloadOnlySectionsWithoutEdits) {
  DialogRig rig;
  rig.editAppearance();
  // One change for the appearance section, which has an edit, and one for the gallery, which has
  // none.
  rig.appState.fontFamily = kit::QfFontFamily::manrope;
  rig.appState.cloudBadges = true;
  rig.appChanges.publish(rig.appState);
  // The gallery's reload shows that the new settings have reached the dialog, so the old font
  // below means that the section was left alone and not that it was checked too early.
  ASSERT_TRUE(spinUntil([&] { return rig.dialog->gallery().state().saved->cloudBadges; }));
  EXPECT_EQ(rig.dialog->appearance().state().saved->fontFamily, kit::QfFontFamily::notoSans);
  EXPECT_EQ(rig.dialog->appearance().state().edited->themeMode, kit::QfThemeMode::dark);
}

TEST(SettingsDialogOperationsTest, LosingTheBackupSectionDropsItsEdits) {
  DialogRig rig;
  rig.dialog->backup().setEdited(BackupSettings{false, {"root-9"}});
  // The edits are gone when this returns, so a section the user can no longer open can't bring up
  // the discard question.
  rig.dialog->setBackupAvailable(false);
  EXPECT_FALSE(rig.dialog->backup().isEdited());
}

}  // namespace
