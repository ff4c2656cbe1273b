/*
 * Shows the settings dialog four times, each opened at a different section, in a grid of two by
 * two. A samples object supplies what the dialogs need: real preference stores over a temporary
 * directory, and fakes for the cache, the folders and the authenticator. The page creates all of
 * this in its first show event, asks for the settings to be loaded, builds the dialogs and then
 * runs a short event loop. The four dialogs share one set of stores, so they work on the same
 * preferences.
 */
#include "app/core/clock.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/shell/app_settings_holder.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "app/shell/settings_repository.h"
#include "app/shell/synced_settings.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/views/hidden/hidden_lock_controller.h"
#include "app/views/hidden/idle_timer.h"
#include "app/views/hidden/local_authenticator.h"
#include "app/views/settings/settings_dialog_view.h"
#include "app/views/settings/thumbnail_cache_settings.h"
#include "tools/gallery/gallery_pages.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QTimer>

namespace vellora::gallery {

namespace {

// Completes at once without asking the user anything, so a caller that waits for it goes straight
// on.
class NoAuthenticator final : public views::LocalAuthenticator {
 public:
  QCoro::Task<> authenticate(QString) override { co_return; }
};

// Clearing and changing the limit finish without doing anything, so the reported usage stays at
// 734,000,000 bytes whatever is pressed.
class FixedCache final : public views::ThumbnailCacheSettings {
 public:
  QCoro::Task<> clearThumbnails() override { co_return; }
  QCoro::Task<> setLimitBytes(qint64) override { co_return; }
  QCoro::Task<qint64> usageBytes() override { co_return 734'000'000; }
};

class SampleRoots final : public views::SettingsFolderRoots {
 public:
  SampleRoots() {
    library::LibraryRoot photos;
    photos.id = QStringLiteral("r1");
    photos.path = QStringLiteral("/home/ana/Pictures/Family photos");
    photos.displayName = QStringLiteral("Family photos");
    // Starts as a copy of the first root, so fields that are not set again below keep the same
    // values in both.
    library::LibraryRoot disk = photos;
    disk.id = QStringLiteral("r2");
    disk.path = QStringLiteral("/media/ana/Archive/Travel 2019");
    disk.displayName = QStringLiteral("Travel 2019");
    // One root is unavailable, so the folders section shows both conditions in one list.
    disk.available = false;
    // The item counts are keyed by root id, so these keys have to match the ids set above.
    state_ = {{photos, disk}, {{"r1", 1280}, {"r2", 342}}, true, false};
  }
  views::SettingsFoldersState state() const override { return state_; }
  // Nothing publishes to this stream or to the scanning one, so listeners keep the state they read
  // at the start.
  core::Stream<views::SettingsFoldersState> states() const override { return states_.stream(); }
  std::optional<QString> scanningFolder() const override { return QStringLiteral("Family photos"); }
  core::Stream<std::optional<QString>> scanningChanges() const override {
    return scanning_.stream();
  }
  QCoro::Task<qint64> rootBytes(QString id) override {
    // Every id other than r1 gets the second figure, which in this sample means r2.
    co_return id == u"r1" ? 4'200'000'000 : 910'000'000;
  }
  QCoro::Task<std::optional<QString>> downloadRootId() override { co_return QStringLiteral("r1"); }

 private:
  views::SettingsFoldersState state_;
  core::Publisher<views::SettingsFoldersState> states_;
  core::Publisher<std::optional<QString>> scanning_;
};

// The stores behind the sample dialogs, kept for the life of the page.
struct SettingsSamples : QObject {
  // Declared first because the preferences file lies inside it. Members are destroyed in reverse
  // order, so the directory is removed after the stores that use it are gone.
  QTemporaryDir dir;
  shell::PreferenceStore store{
      std::make_shared<shell::PreferencesFile>(dir.filePath(QStringLiteral("preferences.json")))};
  // From here each member takes references to earlier ones: the adapter needs the store, the hook
  // needs the adapter, and the repository needs both. Keep this order when adding a member.
  sync::SettingsSyncAdapter adapter{store};
  shell::SyncedSettingsHook hook{adapter};
  shell::SettingsRepository repository{store, hook};
  // The holder owns a repository of its own, but it works on the same store and hook as the one
  // above.
  shell::AppSettingsHolder holder{std::make_unique<shell::SettingsRepository>(store, hook)};
  shell::DesktopPreferences preferences{store};
  // Nothing on this page advances this clock, on which the timers for the idle timer and the
  // toasts are built.
  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  views::IdleTimer idle{timers};
  views::HiddenLockController lock{std::make_shared<NoAuthenticator>(), idle, preferences};
  FixedCache cache;
  views::SignedOutBackupFacade backup;
  kit::MgToastController toasts{timers};
  SampleRoots roots;
};

// Builds the dialogs once it is shown inside the themed root, then lets their sections load.
class SettingsSamplesPage final : public QWidget {
 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (built_) return;
    // Set first, since the loop below can deliver a further show event, which must not build the
    // dialogs again.
    built_ = true;
    build();
    // Gives the refresh request and the sections' own loading 400 ms to finish before the show
    // event returns.
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  void build() {
    auto* samples = new SettingsSamples;
    // The dialogs are given members of this object, so it belongs to the page and lives on after
    // this function.
    samples->setParent(this);
    // Requested before the dialogs exist, so loading is already asked for when they start to use
    // the holder.
    samples->holder.add(shell::AppSettingsRefreshRequested{});
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(24);
    const views::SettingsSectionId sections[] = {
        views::SettingsSectionId::appearance, views::SettingsSectionId::gallery,
        views::SettingsSectionId::privacy, views::SettingsSectionId::folders};
    int i = 0;
    for (views::SettingsSectionId section : sections) {
      views::SettingsDialogActions actions;
      actions.folderRoots = &samples->roots;
      // Stands in for the timeline, which has no counterpart on this page: the zoom step is always
      // 2.
      actions.currentZoomStep = [] { return 2; };
      auto* view = new views::SettingsDialogView(
          {samples->repository,
           samples->preferences,
           samples->cache,
           samples->lock,
           samples->backup,
           samples->holder,
           samples->toasts,
           {}},
          actions, section, [] {}, [] {}, this);
      view->setFixedSize(880, 600);
      // Fills the grid row by row: index 1 goes to row 0, column 1, and index 2 to row 1, column
      // 0.
      grid->addWidget(view, i / 2, i % 2);
      // The page is already in its show event, and Qt has shown its children before that. A child
      // added now needs its own call to be visible before the loop runs.
      view->show();
      ++i;
    }
  }

  bool built_ = false;
};

}  // namespace

QWidget* buildViewsSettingsPage() {
  auto* page = new SettingsSamplesPage;
  // Two dialogs of 880 by 600 each way, plus 72 for two margins and one spacing of 24: 1832 by
  // 1272.
  page->setMinimumSize(2 * 880 + 72, 2 * 600 + 72);
  // Attached before the page is first shown, because the dialogs are built in the show event and
  // look up their texts from then on.
  new l10n::LocalizationScope(page, l10n::appLocalizationDelegates(), l10n::appSupportedLocales(),
                              l10n::LocaleId{QStringLiteral("en"), {}, {}});
  return page;
}

}  // namespace vellora::gallery
