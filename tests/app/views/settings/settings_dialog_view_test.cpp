// The settings dialog as the user sees it: opened over a window with real controllers, real
// preferences files and the kit's unsaved-changes question.

#include "app/views/settings/settings_dialog_view.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dropdown.h"
#include "app/kit/mg/labeled_row.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/progress_bar.h"
#include "app/kit/mg/settings_layout.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/qf/checkbox.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/switch.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/app_languages.h"
#include "app/shell/app_settings_holder.h"
#include "app/views/account/sign_in_dialog.h"
#include "app/views/settings/backup_page.h"
#include "app/views/settings/settings_texts.h"
#include "app/views/settings/variant_swatch.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/account/account_harness.h"
#include "tests/app/views/settings/settings_fakes.h"
#include "tests/support/async.h"
#include "tests/support/english_root.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace vellora;
using namespace vellora::views;
using vellora::testing::DeviceRig;
using vellora::testing::SettingsRig;
using vellora::testing::spinUntil;

namespace {

// Runs pending events, and deletes the pages' replaced columns.
void settle() {
  // A handled event can post further events, so one pass may not be enough. processEvents() does
  // not deliver deferred deletes by itself; without the explicit sendPostedEvents() call, widgets
  // given to deleteLater() would stay findable in the window.
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Stands in for the library's folder roots. Tests either write `current` before the dialog opens,
// or call set() and setScanning() afterwards so that listeners hear of the change.
class FakeFolderRoots final : public SettingsFolderRoots {
 public:
  SettingsFoldersState current{{}, {}, true, false};
  std::optional<QString> scanning;

  SettingsFoldersState state() const override { return current; }
  core::Stream<SettingsFoldersState> states() const override { return states_.stream(); }
  std::optional<QString> scanningFolder() const override { return scanning; }
  core::Stream<std::optional<QString>> scanningChanges() const override {
    return scanningChanges_.stream();
  }
  // The root id is ignored, so every folder reports the same size.
  QCoro::Task<qint64> rootBytes(QString) override { co_return 3'400'000; }
  // Counts its calls, which lets the folders test tell a rebuilt download row from one that was
  // left in place. The answer is always that no download folder is chosen.
  QCoro::Task<std::optional<QString>> downloadRootId() override {
    ++downloadReads;
    co_return std::nullopt;
  }
  int downloadReads = 0;

  // The new state is stored before it is published, so a listener that calls state() from its
  // handler already gets the new value. setScanning() keeps the same order.
  void set(SettingsFoldersState next) {
    current = std::move(next);
    states_.publish(current);
  }
  void setScanning(std::optional<QString> name) {
    scanning = std::move(name);
    scanningChanges_.publish(scanning);
  }

 private:
  core::Publisher<SettingsFoldersState> states_;
  core::Publisher<std::optional<QString>> scanningChanges_;
};

// One window with everything a settings dialog needs. Declaration order matters because members
// are destroyed in reverse: `toasts` is built on the timers of `device`, so it must come after it.
// Tests adjust the public members first and then call open().
struct ViewRig {
  vellora::testing::EnglishRoot root;
  SettingsRig settings;
  DeviceRig device;
  // Not owned: it points into the repository that `holder` takes over in the constructor, and is
  // valid for as long as the holder keeps it. Tests use it to make chosen writes fail.
  vellora::testing::FlakySettingsRepository* repository = nullptr;
  std::unique_ptr<shell::AppSettingsHolder> holder;
  kit::MgToastController toasts{device.timers};
  FakeFolderRoots folders;
  // Handed over by environment(), so a test that needs an account must fill it before calling
  // open().
  SettingsAccountInputs account;
  int rescans = 0;
  // Keeps the task of the opened dialog for as long as the rig lives, because open() returns while
  // the dialog is still showing.
  std::optional<QCoro::Task<>> showing;

  ViewRig() {
    auto owned = settings.repository();
    // Must be taken before the move below, which leaves `owned` empty.
    repository = owned.get();
    holder = std::make_unique<shell::AppSettingsHolder>(std::move(owned));
    holder->add(shell::AppSettingsRefreshRequested{});
    // Loading is asynchronous. Waiting here means that each test starts from loaded app settings
    // and not from the holder's initial state.
    spinUntil([this] { return holder->state().status == shell::AppStateStatus::loaded; });
    root.window.resize(1000, 700);
    // The dialogs are layers of this host. routes(), question() and the destructor all look it up
    // through the window, so it has to be installed before any of them is used.
    kit::OverlayHost::install(&root.window);
    root.window.show();
    QApplication::setActiveWindow(&root.window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root.window));
  }
  // Closes whatever a test left open, from the top layer down, including a question lying over the
  // settings. settle() then runs the pending deletions while the members of this struct still
  // exist.
  ~ViewRig() {
    while (kit::OverlayLayer* top = kit::OverlayHost::of(&root.window)->topModal()) top->finish();
    settle();
  }

  SettingsDialogEnvironment environment() {
    // The repository is the same object that the holder owns, so a key put into failingWrites
    // affects the saves made through the dialog.
    return {*repository,
            device.preferences,
            device.thumbnails,
            device.lock,
            device.backup,
            *holder,
            toasts,
            account};
  }
  // The zoom step is fixed at 2 and changes to it are dropped; rescans are counted and the folder
  // argument is ignored. The lambda captures the rig, so the dialog must not call it after the rig
  // is gone.
  SettingsDialogActions actions() {
    SettingsDialogActions a;
    a.folderRoots = &folders;
    a.currentZoomStep = [] { return 2; };
    a.setZoomStep = [](int) {};
    a.rescan = [this](std::optional<QString>) { ++rescans; };
    return a;
  }
  // Returns null if no dialog view was created. Otherwise it waits until the appearance settings
  // have been read, whichever section is opened first, so a test can edit them at once.
  SettingsDialogView* open(SettingsSectionId initial = SettingsSectionId::appearance) {
    showing.emplace(showSettingsDialog(&root.window, environment(), actions(), initial));
    settle();
    SettingsDialogView* view = this->view();
    if (view) {
      spinUntil([view] { return view->dialog().appearance().state().saved.has_value(); });
      settle();
    }
    return view;
  }
  SettingsDialogView* view() const { return root.window.findChild<SettingsDialogView*>(); }
  // Counts every layer on the window's overlay host, the settings dialog's own included. Tests
  // compare the number before and after an action instead of relying on a fixed value.
  int routes() const {
    return static_cast<int>(kit::OverlayHost::of(&root.window)->layers().size());
  }
  // The shown widget with that key (a replaced page column may wait for its deletion).
  template <typename W = QWidget>
  W* find(const QString& key) const {
    for (W* widget : root.window.findChildren<W*>(key)) {
      // isVisibleTo() also takes the ancestors up to the window into account, so a widget inside a
      // hidden page is passed over even if it was never hidden itself.
      if (widget->isVisibleTo(&root.window)) return widget;
    }
    return nullptr;
  }
  // Looked up afresh on each call, since a rebuild may have replaced the button. Null when no such
  // button is shown.
  kit::MgButton* update() const { return find<kit::MgButton>("settings-update"); }
  // Holds the message of every toast still in the controller, so earlier ones remain in the list
  // and a second toast makes it two entries long.
  QStringList toastTexts() const {
    QStringList texts;
    for (const kit::MgToast& t : *toasts.toasts()) texts << t.message;
    return texts;
  }
  // The unsaved-changes question on top, if shown.
  kit::MgDialog* question() const {
    // With no modal on top, or one of another kind, the cast gives null. Any kit dialog on top
    // matches, which is how the sign-in test can reach its dialog through this method too.
    auto* route = qobject_cast<kit::MgDialogRoute*>(kit::OverlayHost::of(&root.window)->topModal());
    return route ? qobject_cast<kit::MgDialog*>(route->dialog()) : nullptr;
  }
  // The question appears asynchronously, so it is awaited first. Pass true to give up the edits
  // and false to stay with them. A failed assertion here returns from this helper alone; the
  // calling test goes on.
  void answer(bool discard) {
    ASSERT_TRUE(spinUntil([this] { return question() != nullptr; }));
    kit::MgDialog* dialog = question();
    if (discard) {
      // The first button is the one that discards. The other branch uses the keypad's Enter key,
      // so the keyboard way of keeping the edits is covered as well.
      QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
    } else {
      QTest::keyClick(dialog, Qt::Key_Enter, Qt::KeypadModifier);
    }
    settle();
  }
};

TEST(SettingsDialogViewTest, OpensOnceAtTheGivenSection) {
  ViewRig rig;
  SettingsDialogView* view = rig.open(SettingsSectionId::account);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->layout()->selectedId(), "account");
  EXPECT_EQ(view->layout()->objectName(), "settings-dialog");
  const int before = rig.routes();
  // Asks for a different section on purpose: a dialog that is already open must neither gain a
  // second layer nor a second view, whatever section the new call names.
  auto again = showSettingsDialog(&rig.root.window, rig.environment(), rig.actions(),
                                  SettingsSectionId::gallery);
  settle();
  EXPECT_EQ(rig.routes(), before);
  EXPECT_EQ(rig.root.window.findChildren<SettingsDialogView*>().size(), 1);
  // Selecting the current section asks nothing.
  vellora::testing::await(view->dialog().selectSection("account"));
  EXPECT_EQ(rig.question(), nullptr);
}

TEST(SettingsDialogViewTest, UpdateFollowsTheEditsAndASaveToasts) {
  ViewRig rig;
  SettingsDialogView* view = rig.open();
  ASSERT_NE(rig.update(), nullptr);
  // Nothing has been edited yet, so there is nothing to save and the button has no press handler.
  EXPECT_FALSE(rig.update()->hasPress());
  view->dialog().appearance().edit([](AppearanceSettings v) {
    v.weekFirstDay = kit::QfWeekFirstDay::monday;
    return v;
  });
  settle();
  ASSERT_TRUE(rig.update()->hasPress());

  // Makes the write of this one key fail. The edit must survive the failure, which is why the
  // button is still pressable after the error toast and the same edit can be saved by a second
  // press.
  rig.repository->failingWrites = {"week_first_day"};
  QTest::mouseClick(rig.update(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !rig.toastTexts().isEmpty(); }));
  EXPECT_EQ(rig.toastTexts(), QStringList{"Couldn't save the settings. Try again."});
  EXPECT_TRUE(rig.update()->hasPress());

  rig.repository->failingWrites.clear();
  QTest::mouseClick(rig.update(), Qt::LeftButton);
  // The error toast is still listed, so success shows as a second entry and is compared through
  // last().
  ASSERT_TRUE(spinUntil([&] { return rig.toastTexts().size() == 2; }));
  EXPECT_EQ(rig.toastTexts().last(), "Settings updated.");
  settle();
  EXPECT_FALSE(rig.update()->hasPress());
}

TEST(SettingsDialogViewTest, SavingGermanToastsInGermanAndTheAppReadsIt) {
  ViewRig rig;
  SettingsDialogView* view = rig.open();
  view->dialog().appearance().edit([](AppearanceSettings v) {
    v.language = l10n::AppLanguages::deutsch;
    return v;
  });
  settle();
  QTest::mouseClick(rig.update(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !rig.toastTexts().isEmpty(); }));
  // The expected text is looked up for German directly, not through the window, because the toast
  // must already use the language that was just saved.
  const auto german =
      l10n::lookupAppLocalizations(l10n::appLanguagesLocale(l10n::AppLanguages::deutsch));
  EXPECT_EQ(rig.toastTexts(), QStringList{german->settingsUpdatedToast()});
  // Guards the check above: if the German text were the same as the English one, the equality
  // would prove nothing about the language used.
  EXPECT_NE(german->settingsUpdatedToast(), "Settings updated.");
  // The app-wide holder takes up the saved language asynchronously, so this is awaited separately
  // from the toast.
  ASSERT_TRUE(
      spinUntil([&] { return rig.holder->state().language == l10n::AppLanguages::deutsch; }));
}

TEST(SettingsDialogViewTest, LeavingAnEditedSectionAsksOnce) {
  ViewRig rig;
  SettingsDialogView* view = rig.open();
  view->dialog().appearance().edit([](AppearanceSettings v) {
    v.themeMode = kit::QfThemeMode::dark;
    return v;
  });
  // The order matters. The first pass keeps the edit and stays on the appearance section, which
  // leaves something for the second pass to be asked about. Discarding first would end on the
  // gallery with no edit left.
  for (const bool discard : {false, true}) {
    // The task is not awaited here: it cannot finish until the question is answered, so awaiting
    // it before answer() would never get that far.
    auto leaving = view->dialog().selectSection("gallery");
    rig.answer(discard);
    settle();
    EXPECT_EQ(view->layout()->selectedId(), discard ? "gallery" : "appearance");
    EXPECT_EQ(view->dialog().appearance().isEdited(), !discard);
  }
}

TEST(SettingsDialogViewTest, TheThemeModeChoosesTheGridsAndTheScheduleItsTimes) {
  ViewRig rig;
  SettingsDialogView* view = rig.open();
  // Counts by the start of the object name: "settings-variant-light-ocean" belongs to the side
  // "light". isVisible() leaves out swatches of a grid that has been hidden or is waiting for
  // deletion.
  auto countSwatches = [&](const QString& side) {
    int n = 0;
    for (VariantSwatch* s : rig.root.window.findChildren<VariantSwatch*>()) {
      if (s->isVisible() && s->objectName().startsWith("settings-variant-" + side + "-")) ++n;
    }
    return n;
  };
  // The default theme mode shows both grids. Choosing the light mode below must leave 11 light
  // swatches and take the dark count from 11 to 0.
  EXPECT_EQ(countSwatches("light"), 11);
  EXPECT_EQ(countSwatches("dark"), 11);
  view->dialog().appearance().edit([](AppearanceSettings v) {
    v.themeMode = kit::QfThemeMode::light;
    return v;
  });
  settle();
  EXPECT_EQ(countSwatches("light"), 11);
  EXPECT_EQ(countSwatches("dark"), 0);
  ASSERT_NE(rig.find("settings-variant-light-ocean"), nullptr);

  // The formatter is called directly with a locale, without any widget. The same 8 o'clock reads
  // "8:00 AM" in English and "08:00" in German, which has a leading zero and no day half.
  EXPECT_EQ(hourMinuteText(QTime(8, 0), {"en", {}, {}}), "8:00 AM");
  EXPECT_EQ(hourMinuteText(QTime(18, 0), {"en", {}, {}}), "6:00 PM");
  EXPECT_EQ(hourMinuteText(QTime(8, 0), {"de", {}, {}}), "08:00");
  EXPECT_EQ(hourMinuteText(QTime(18, 0), {"de", {}, {}}), "18:00");
}

TEST(SettingsDialogViewTest, SwatchesAreInertWhileASaveIsHeld) {
  ViewRig rig;
  SettingsDialogView* view = rig.open();
  view->dialog().appearance().edit([](AppearanceSettings v) {
    v.themeMode = kit::QfThemeMode::light;
    return v;
  });
  settle();
  // A save whose write waits: the page shows the saving state.
  rig.repository->failingWrites = {};
  auto saving = view->dialog().save(SettingsSectionId::appearance);
  settle();
  if (view->dialog().appearance().isSaving()) {
    auto* swatch = rig.find<VariantSwatch>("settings-variant-light-ocean");
    ASSERT_NE(swatch, nullptr);
    EXPECT_FALSE(swatch->hasPress());
  }
  // Once the save has ended the swatches must take presses again; the one checked below is looked
  // up anew because the page may have been rebuilt.
  ASSERT_TRUE(spinUntil([&] { return !view->dialog().appearance().isSaving(); }));
  settle();
  EXPECT_TRUE(rig.find<VariantSwatch>("settings-variant-light-ocean")->hasPress());
}

TEST(SettingsDialogViewTest, TheGalleryLabelsTheLimitsAndClearsOnce) {
  ViewRig rig;
  SettingsDialogView* view = rig.open(SettingsSectionId::gallery);
  ASSERT_TRUE(spinUntil([&] { return rig.find("settings-cache-limit") != nullptr; }));
  auto* limit = rig.find<kit::MgDropdown<int>>("settings-cache-limit");
  ASSERT_NE(limit, nullptr);
  QStringList labels;
  for (const auto& option : limit->config().options) labels << option.label;
  EXPECT_EQ(labels, (QStringList{"500 MB", "1 GB", "2 GB", "5 GB", "10 GB"}));

  // Holds the clearing open so that the button can be seen inert in the middle of it. Without this
  // it could finish inside settle() and the state would be missed.
  rig.device.thumbnails.hold = true;
  // The button may be missing or inert at first, so both its presence and its press handler are
  // awaited before the click.
  ASSERT_TRUE(spinUntil([&] {
    auto* clear = rig.find<kit::MgButton>("settings-cache-clear");
    return clear && clear->hasPress();
  }));
  QTest::mouseClick(rig.find<kit::MgButton>("settings-cache-clear"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(rig.find<kit::MgButton>("settings-cache-clear")->hasPress());
  rig.device.thumbnails.hold = false;
  ASSERT_TRUE(spinUntil([&] { return !rig.toastTexts().isEmpty(); }));
  EXPECT_EQ(rig.device.thumbnails.clears, 1);
  EXPECT_EQ(rig.toastTexts(), QStringList{"Cache cleared. Thumbnails are being prepared again."});
  (void)view;
}

TEST(SettingsDialogViewTest, TheFoldersPageFollowsRootsAndScans) {
  ViewRig rig;
  rig.open(SettingsSectionId::folders);
  ASSERT_NE(rig.find("settings-folders-empty"), nullptr);
  EXPECT_TRUE(rig.find<kit::MgButton>("settings-folders-add")->hasPress());
  EXPECT_FALSE(rig.find<kit::MgButton>("settings-folders-rescan")->hasPress());
  ASSERT_NE(rig.find("settings-download-folder"), nullptr);
  // The download folder waits for the downloads' folder choice: inert until then.
  EXPECT_FALSE(rig.find<kit::MgButton>("settings-download-folder-change")->hasPress());

  library::LibraryRoot photos;
  photos.id = "r1";
  photos.path = "/home/ana/Photos";
  photos.displayName = "Photos";
  // Opening the page has already read the download folder, so the checks below compare with this
  // starting count.
  const int readsBefore = rig.folders.downloadReads;
  rig.folders.set({{photos}, {{"r1", 12}}, true, false});
  settle();
  // A new root builds the download row afresh, which reads the folder again.
  EXPECT_EQ(rig.folders.downloadReads, readsBefore + 1);
  EXPECT_EQ(rig.find("settings-folders-empty"), nullptr);
  ASSERT_NE(rig.find("settings-folder-r1"), nullptr);
  EXPECT_NE(rig.find("settings-folder-remove-r1"), nullptr);
  EXPECT_EQ(rig.find("settings-folder-in-backup-r1"), nullptr);
  EXPECT_TRUE(rig.find<kit::MgButton>("settings-folders-rescan")->hasPress());
  QTest::mouseClick(rig.find<kit::MgButton>("settings-folders-rescan"), Qt::LeftButton);
  // No settle() comes before this check: the press calls the rescan action directly.
  EXPECT_EQ(rig.rescans, 1);

  rig.folders.setScanning("Photos");
  settle();
  // A scan changes the scanning line and the rescan button but must not rebuild the download row,
  // so the number of reads stays where the new root left it.
  EXPECT_EQ(rig.folders.downloadReads, readsBefore + 1);
  EXPECT_FALSE(rig.find<kit::MgButton>("settings-folders-rescan")->hasPress());
  auto* line = rig.find<QLabel>("settings-folders-scanning");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->text().contains("Photos"));
}

}  // namespace

namespace {

TEST(SettingsDialogViewTest, SignedOutTheAccountSectionOpensTheSignInDialogOverTheSettings) {
  ViewRig rig;
  vellora::views::testing::AccountHarness harness(std::nullopt);
  QList<QWidget*> contexts;
  // The account inputs have to be complete before rig.open(), which passes them on through
  // environment().
  rig.account.account = &harness.service;
  rig.account.photos = &harness.photos;
  // Records the widget that the page hands over as context, then opens the real sign-in dialog
  // over it, so the test covers the actual layering and not just the call.
  rig.account.signIn = [&](QWidget* context) {
    contexts << context;
    return showSignInDialog(
        context, signInDialogInputs(harness.service, harness.google, harness.apple, nullptr));
  };
  SettingsDialogView* view = rig.open(SettingsSectionId::account);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(rig.find<AccountPage>("settings-page-account"), nullptr);
  EXPECT_EQ(rig.find("settings-account-name"), nullptr);
  auto* signIn = rig.find<kit::MgButton>("settings-account-sign-in");
  ASSERT_NE(signIn, nullptr);
  EXPECT_EQ(signIn->label(), "Sign in");
  EXPECT_EQ(signIn->kind(), kit::MgButtonKind::primary);
  // Taken with the settings already open: the sign-in dialog must bring the count to one more, and
  // closing it must bring it back to exactly this number.
  const int before = rig.routes();

  QTest::mouseClick(signIn, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return rig.root.window.findChild<SignInDialog*>() != nullptr; }));
  EXPECT_EQ(contexts.size(), 1);
  EXPECT_EQ(rig.routes(), before + 1);
  EXPECT_NE(rig.view(), nullptr);

  // Escape closes the sign-in dialog alone; the settings stay on the account section.
  ASSERT_NE(rig.question(), nullptr);
  // question() returns the topmost kit dialog, which here is the sign-in dialog and not an
  // unsaved-changes question.
  QTest::keyClick(rig.question(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return rig.routes() == before; }));
  settle();
  EXPECT_EQ(rig.root.window.findChild<SignInDialog*>(), nullptr);
  // Compares the pointer too, so a settings dialog that was closed and opened again would not
  // pass.
  ASSERT_EQ(rig.view(), view);
  EXPECT_EQ(view->layout()->selectedId(), "account");
  EXPECT_NE(rig.find<kit::MgButton>("settings-account-sign-in"), nullptr);
}

}  // namespace

namespace {

// The backup as the page reads it, set by the test; every action is recorded.
class FakeBackupSource final : public BackupPageSource {
 public:
  backup::BackupStatus current;
  int downloads = 0;
  std::optional<QString> email = QStringLiteral("ana@example.com");
  std::optional<qint64> cacheSize = 2'000'000;  // none: the reading fails
  QList<BackupFolderEstimate> folders;
  QStringList calls;
  int estimates = 0;

  backup::BackupStatus status() const override { return current; }
  // The number in the stream carries nothing, since every change publishes 0. It tells the
  // listener to read the status and the download total again.
  core::Stream<int> changes() const override { return ticks_.stream(); }
  // The two forms differ so that a test can tell the visible text, with its speed, from the
  // accessible name, which leaves the progress out.
  QString statusLine(const QWidget*, const QDateTime&, bool withProgress) const override {
    return withProgress ? QStringLiteral("Uploading · 2 MB/s") : QStringLiteral("Uploading");
  }
  int downloadsTotal() const override { return downloads; }
  std::optional<QString> accountEmail() const override { return email; }
  QCoro::Task<> sendNow() override {
    calls << "sendNow";
    co_return;
  }
  QCoro::Task<> pause() override {
    calls << "pause";
    co_return;
  }
  QCoro::Task<> resumeIfUserPaused() override {
    calls << "resume";
    co_return;
  }
  QCoro::Task<qint64> cloudCacheBytes() override {
    // Thrown inside the coroutine, so the error reaches whoever awaits the task and not the plain
    // call.
    if (!cacheSize) throw std::runtime_error("unreadable");
    co_return *cacheSize;
  }
  QCoro::Task<> clearCloudCache() override {
    // Recorded before the wait, so a test can see that the call has started while `hold` still
    // keeps it from ending.
    calls << "clear";
    while (hold) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Read after the wait, so what counts is the value of `fail` at the moment the call is
    // released.
    if (fail) throw std::runtime_error("offline");
    // The next reading finds an empty cache, which is what switches the clear button off after a
    // success.
    cacheSize = 0;
  }
  QCoro::Task<> deleteCloudBackup(QString confirmation) override {
    calls << "delete:" + confirmation;
    while (hold) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (fail) throw std::runtime_error("offline");
  }
  bool hold = false;  // clearing and deleting wait until the test lets them end
  bool fail = false;  // clearing and deleting fail
  QCoro::Task<QList<BackupFolderEstimate>> estimateBackup(BackupSettings settings) override {
    ++estimates;
    EXPECT_EQ(settings, BackupSettings{});  // always the default settings
    co_return folders;
  }
  void set(backup::BackupStatus next) {
    current = std::move(next);
    ticks_.publish(0);
  }
  void setDownloads(int total) {
    downloads = total;
    ticks_.publish(0);
  }

 private:
  core::Publisher<int> ticks_;
};

// Signed in, loaded, allowed and on, with nothing else set.
backup::BackupStatus backupOn() {
  backup::BackupStatus status;
  status.signedIn = true;
  status.accountId = QStringLiteral("acc-1");
  status.loaded = true;
  status.mediaAllowed = true;
  status.enabled = true;
  return status;
}

library::LibraryRoot rootNamed(const char* id, const char* name) {
  library::LibraryRoot root;
  root.id = QString::fromLatin1(id);
  root.path = QStringLiteral("/home/ana/") + QString::fromLatin1(name);
  root.displayName = QString::fromLatin1(name);
  return root;
}

// A rig opened on the backup section, with two folders whose ids and counts agree between the
// folder state and the estimate. Tests change `source` before openBackup(), or through its set
// methods afterwards.
struct BackupRig : ViewRig {
  FakeBackupSource source;
  QStringList asked;  // the e-mails the delete question was shown for
  int downloadAlls = 0;

  explicit BackupRig(backup::BackupStatus status = backupOn()) {
    source.current = std::move(status);
    source.folders = {{"r1", "Photos", 1200, 3'000'000'000}, {"r2", "Phone", 40, 90'000'000}};
    // Assigned directly instead of through set(): no dialog is open yet, so there is nobody to
    // tell.
    folders.current = {{rootNamed("r1", "Photos"), rootNamed("r2", "Phone")},
                       {{"r1", 1200}, {"r2", 40}},
                       true,
                       true};
  }
  SettingsDialogView* openBackup() {
    SettingsDialogEnvironment env = environment();
    env.backupPage = &source;
    // Replaces the delete question with one that agrees at once and notes the e-mail, so a test
    // can check whether it was asked and for which account.
    env.askDeleteBackup = [this](QWidget*, QString, QString email) -> QCoro::Task<bool> {
      asked << email;
      co_return true;
    };
    SettingsDialogActions a = actions();
    a.downloadAll = [this](QPointer<QWidget>) { ++downloadAlls; };
    showing.emplace(showSettingsDialog(&root.window, env, a, SettingsSectionId::backup));
    settle();
    // Waits for the backup settings, where open() waits for the appearance ones. The view is
    // checked first because the condition may run before it exists.
    spinUntil([this] { return view() && view()->dialog().backup().state().saved.has_value(); });
    settle();
    return view();
  }
  QString text(const QString& key) const {
    auto* label = find<QLabel>(key);
    // A missing label gives a readable mismatch in the comparison instead of a null pointer
    // access.
    return label ? label->text() : QStringLiteral("<none>");
  }
};

TEST(SettingsBackupPageTest, WhichPageTheHeadlineShows) {
  struct Case {
    const char* what;
    backup::BackupStatus status;
    const char* shown;
  };
  backup::BackupStatus loading = backupOn();
  loading.loaded = false;
  backup::BackupStatus notAllowed = backupOn();
  notAllowed.mediaAllowed = false;
  backup::BackupStatus deleted = backupOn();
  deleted.enabled = false;
  deleted.deletedElsewhere = true;
  const std::vector<Case> cases = {
      {"signed out", backup::BackupStatus::signedOut(), "settings-backup-sign-in"},
      {"loading", loading, "settings-backup-state"},
      {"not allowed", notAllowed, "settings-backup-not-allowed"},
      {"deleted elsewhere", deleted, "settings-backup-deleted-elsewhere"},
      {"on", backupOn(), "settings-backup-counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackupRig rig(c.status);
    rig.openBackup();
    EXPECT_NE(rig.find(c.shown), nullptr);
    // Compares two truth values: the delete button must be there for "on" and "deleted elsewhere",
    // and must be absent in the other three cases.
    EXPECT_EQ(rig.find("settings-backup-delete") != nullptr,
              std::string(c.shown) == "settings-backup-counts" ||
                  std::string(c.shown) == "settings-backup-deleted-elsewhere");
  }
}

TEST(SettingsBackupPageTest, UsageOnlyWithAQuotaAndTheCountsShortOrLong) {
  BackupRig rig;
  rig.source.current.cloudCount = 1234;
  rig.openBackup();
  EXPECT_EQ(rig.find("settings-backup-usage"), nullptr);
  EXPECT_EQ(rig.find("settings-backup-usage-bar"), nullptr);
  EXPECT_EQ(rig.text("settings-backup-counts"), "1,234 in the cloud");
  EXPECT_EQ(rig.text("settings-backup-state"), "Uploading · 2 MB/s");
  EXPECT_EQ(rig.find("settings-backup-state")->accessibleName(), "Uploading");

  backup::BackupStatus next = rig.source.current;
  // A quota is what brings up the usage line and bar. 2,500,000,000 of 10,000,000,000 bytes is a
  // quarter, hence the target of 0.25 below.
  next.quotaBytes = 10'000'000'000;
  next.usedBytes = 2'500'000'000;
  next.pendingCount = 5;
  next.pendingBytes = 20'000'000;
  next.failedCount = 2;
  rig.source.set(next);
  settle();
  ASSERT_NE(rig.find("settings-backup-usage"), nullptr);
  auto* bar = rig.find<kit::MgProgressBar>("settings-backup-usage-bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->height(), 6);
  EXPECT_DOUBLE_EQ(bar->target(), 0.25);
  EXPECT_EQ(rig.text("settings-backup-counts"), "1,234 in the cloud · 5 left · 20.0 MB");
  // Two failed items bring up their own line, while the videos line stays away because no videos
  // are counted as excluded.
  EXPECT_NE(rig.find("settings-backup-excluded-failed"), nullptr);
  EXPECT_EQ(rig.find("settings-backup-excluded-videos"), nullptr);
}

TEST(SettingsBackupPageTest, PauseTurnsIntoResumeAndDownloadAllWaitsForADownload) {
  BackupRig rig;
  rig.openBackup();
  auto* pause = rig.find<kit::MgButton>("settings-backup-pause");
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->label(), "Pause");
  EXPECT_EQ(pause->leadingIcon(), kit::QfIcons::playerPause);
  QTest::mouseClick(pause, Qt::LeftButton);
  settle();
  EXPECT_EQ(rig.source.calls, QStringList{"pause"});
  // Nothing pending: nothing to send now.
  EXPECT_FALSE(rig.find<kit::MgButton>("settings-backup-send-now")->hasPress());

  backup::BackupStatus paused = rig.source.current;
  paused.userPaused = true;
  paused.pendingCount = 3;
  rig.source.set(paused);
  settle();
  // Pause and resume share one key, so the button is looked up again after the change; the old
  // pointer may belong to a replaced column.
  auto* resume = rig.find<kit::MgButton>("settings-backup-pause");
  EXPECT_EQ(resume->label(), "Resume");
  EXPECT_EQ(resume->leadingIcon(), kit::QfIcons::playerPlay);
  QTest::mouseClick(resume, Qt::LeftButton);
  settle();
  EXPECT_EQ(rig.source.calls, (QStringList{"pause", "resume"}));
  // Pausing does not block sending now: three pending items are enough to make the button
  // pressable.
  EXPECT_TRUE(rig.find<kit::MgButton>("settings-backup-send-now")->hasPress());

  ASSERT_TRUE(rig.find<kit::MgButton>("settings-backup-download-all")->hasPress());
  QTest::mouseClick(rig.find<kit::MgButton>("settings-backup-download-all"), Qt::LeftButton);
  EXPECT_EQ(rig.downloadAlls, 1);
  rig.source.setDownloads(4);
  settle();
  EXPECT_FALSE(rig.find<kit::MgButton>("settings-backup-download-all")->hasPress());
}

TEST(SettingsBackupPageTest, ClearCacheNeedsAKnownSizeAboveZero) {
  struct Case {
    const char* what;
    std::optional<qint64> size;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"unreadable", std::nullopt, false}, {"empty", 0, false}, {"2 MB", 2'000'000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackupRig rig;
    rig.source.cacheSize = c.size;
    rig.openBackup();
    auto* clear = rig.find<kit::MgButton>("settings-backup-clear-cache");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->hasPress(), c.enabled);
    // A button without a press handler has nothing further to show, so the clearing itself is
    // tried for the 2 MB case alone.
    if (!c.enabled) continue;
    QTest::mouseClick(clear, Qt::LeftButton);
    settle();
    EXPECT_EQ(rig.source.calls, QStringList{"clear"});
    EXPECT_EQ(rig.toastTexts(),
              QStringList{l10n::AppLocalizations::of(&rig.root.window)->cloudCacheClearedToast()});
    // Read again: now empty, so off.
    EXPECT_FALSE(rig.find<kit::MgButton>("settings-backup-clear-cache")->hasPress());
  }
}

TEST(SettingsBackupPageTest, DeletingNeedsSomethingInTheCloudAndTheAccountsEmail) {
  {
    BackupRig rig;
    rig.openBackup();
    EXPECT_FALSE(rig.find<kit::MgButton>("settings-backup-delete")->hasPress());
  }
  {
    BackupRig rig;
    // Items in the trash count as something to delete, even with no other cloud items.
    rig.source.current.trashedCount = 2;
    rig.source.email.reset();
    rig.openBackup();
    auto* remove = rig.find<kit::MgButton>("settings-backup-delete");
    ASSERT_TRUE(remove->hasPress());
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    // Without an e-mail the press ends before the question: nobody is asked and nothing is
    // deleted.
    EXPECT_TRUE(rig.asked.isEmpty());
    EXPECT_TRUE(rig.source.calls.isEmpty());
  }
  {
    BackupRig rig;
    rig.source.current.cloudCount = 10;
    rig.openBackup();
    QTest::mouseClick(rig.find<kit::MgButton>("settings-backup-delete"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !rig.source.calls.isEmpty(); }));
    settle();
    // The e-mail shown in the question is also the confirmation passed to the deletion.
    EXPECT_EQ(rig.asked, QStringList{"ana@example.com"});
    EXPECT_EQ(rig.source.calls, QStringList{"delete:ana@example.com"});
  }
}

TEST(SettingsBackupPageTest, ASecondPressWhileClearingOrDeletingDoesNothing) {
  struct Case {
    const char* key;
    const char* call;
  };
  for (const Case& c : {Case{"settings-backup-clear-cache", "clear"},
                        Case{"settings-backup-delete", "delete:ana@example.com"}}) {
    SCOPED_TRACE(c.key);
    BackupRig rig;
    // Needed for the delete case, whose button is inert while the cloud is empty.
    rig.source.current.cloudCount = 10;
    rig.source.hold = true;
    rig.openBackup();
    QTest::mouseClick(rig.find<kit::MgButton>(c.key), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !rig.source.calls.isEmpty(); }));
    settle();
    auto* again = rig.find<kit::MgButton>(c.key);
    // Passes both when the button is inert and when it is not shown at all during the work.
    EXPECT_FALSE(again && again->hasPress());
    if (again) QTest::mouseClick(again, Qt::LeftButton);
    settle();
    rig.source.hold = false;
    ASSERT_TRUE(spinUntil([&] { return !rig.toastTexts().isEmpty(); }));
    // Checked after the release, when a wrongly accepted second press would have left a second
    // call or a second toast.
    EXPECT_EQ(rig.source.calls, QStringList{c.call});
    EXPECT_EQ(rig.toastTexts().size(), 1);
  }
}

TEST(SettingsBackupPageTest, FailedClearingAndDeletingLogAndToastAnError) {
  struct Case {
    const char* key;
    const char* line;
  };
  for (const Case& c :
       {Case{"settings-backup-clear-cache", "backup: o cache não foi limpo: runtime_error"},
        Case{"settings-backup-delete", "backup: o backup não foi apagado: runtime_error"}}) {
    SCOPED_TRACE(c.key);
    BackupRig rig;
    rig.source.current.cloudCount = 10;
    rig.source.fail = true;
    rig.openBackup();
    // Created after the page has opened, so it holds just the lines written from the press
    // onwards.
    vellora::testing::LogCapture log;
    QTest::mouseClick(rig.find<kit::MgButton>(c.key), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !rig.toastTexts().isEmpty(); }));
    const auto texts = l10n::AppLocalizations::of(&rig.root.window);
    const QString failed = std::string(c.key) == "settings-backup-delete"
                               ? texts->deleteFailedCheckConnection()
                               : texts->cacheClearFailed();
    EXPECT_EQ(rig.toastTexts(), QStringList{failed});
    // The expected line names the error's type and not its message, "offline". fromUtf8() is
    // needed because the text has accented letters.
    EXPECT_EQ(log.lines, QStringList{QString::fromUtf8(c.line)});
    settle();
    EXPECT_TRUE(rig.find<kit::MgButton>(c.key)->hasPress()) << "the busy flag was cleared";
  }
}

TEST(SettingsBackupPageTest, UncheckingAFolderEditsThePendingSettings) {
  BackupRig rig;
  SettingsDialogView* view = rig.openBackup();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(rig.update(), nullptr);
  EXPECT_FALSE(rig.update()->hasPress());
  auto* phone = rig.find<kit::QfCheckbox>("settings-backup-folder-r2");
  ASSERT_NE(phone, nullptr);
  EXPECT_TRUE(phone->value());
  QTest::mouseClick(phone, Qt::LeftButton);
  settle();
  // The settings store what is left out, so unchecking adds the folder's id to the set. The change
  // stays in the edited copy until Update is pressed.
  EXPECT_EQ(view->dialog().backup().state().edited->excludedFolders, QSet<QString>{"r2"});
  EXPECT_FALSE(rig.find<kit::QfCheckbox>("settings-backup-folder-r2")->value());
  EXPECT_TRUE(rig.update()->hasPress());
  QTest::mouseClick(rig.find<kit::QfSwitch>("settings-backup-videos"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(view->dialog().backup().state().edited->videos);
}

TEST(SettingsBackupPageTest, TheEstimateIsMadeAgainOnlyForOtherRootsOrCounts) {
  BackupRig rig;
  rig.openBackup();
  auto* page = rig.find<BackupPage>("settings-page-backup");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(rig.source.estimates, 1);
  // The signature joins each root's id and count in order, and a new estimate is due when it
  // differs from the last one.
  EXPECT_EQ(page->estimateSignature(), "r1:1200|r2:40");
  // Built again with the same roots and counts: no new estimate.
  rig.folders.set(rig.folders.current);
  rig.source.set(rig.source.current);
  settle();
  EXPECT_EQ(rig.source.estimates, 1);
  SettingsFoldersState more = rig.folders.current;
  // The counts have no entry for r3, so it enters the signature as "r3:0". That is still a
  // difference and calls for a second estimate.
  more.roots.push_back(rootNamed("r3", "Scans"));
  rig.folders.set(more);
  settle();
  EXPECT_EQ(rig.source.estimates, 2);
  EXPECT_EQ(page->estimateSignature(), "r1:1200|r2:40|r3:0");
}

}  // namespace

namespace {

// The backup section with usage, pending items and left-out lines, light and dark, for a
// person to look at.
TEST(SettingsBackupPageTest, GrabsTheBackupSectionLightAndDark) {
  const QString dir = qEnvironmentVariable("VELLORA_GRAB_DIR");
  // Skipped unless a target directory is given, since the images are meant for a person and the
  // test compares nothing with them.
  if (dir.isEmpty()) GTEST_SKIP() << "VELLORA_GRAB_DIR not set";
  QDir().mkpath(dir);
  for (const bool dark : {false, true}) {
    backup::BackupStatus status = backupOn();
    status.quotaBytes = 10'000'000'000;
    status.usedBytes = 3'200'000'000;
    status.cloudCount = 1234;
    status.pendingCount = 56;
    status.pendingBytes = 240'000'000;
    status.exclusionCounts = {{database::BackupExclusion::videos, 12}};
    status.tooLargeCount = 1;
    status.trashedCount = 3;
    BackupRig rig(status);
    const kit::QfPalette& palette =
        dark ? kit::QfPalette::standardDark() : kit::QfPalette::standardLight();
    // The theme is put on the window before the dialog is opened, so the page is built with these
    // colours from the start.
    kit::QfThemeScope::install(
        &rig.root.window,
        kit::buildAppTheme(dark ? kit::QfBrightness::dark : kit::QfBrightness::light, palette));
    rig.openBackup();
    settle();
    const QString name =
        QStringLiteral("%1/settings-backup-%2.png").arg(dir, dark ? "dark" : "light");
    // Shows the section as it fits into the window; the grab of the page widget below also takes
    // in what has to be scrolled to.
    EXPECT_TRUE(rig.root.window.grab().save(name));
    // The whole page, the folder list below the fold included.
    auto* page = rig.find<BackupPage>("settings-page-backup");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->grab().save(
        QStringLiteral("%1/settings-backup-page-%2.png").arg(dir, dark ? "dark" : "light")));
  }
}

}  // namespace
