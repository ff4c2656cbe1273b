/*
 * Checks the service container that registerAppModule fills: which rows it holds, in what order
 * and with what lifetime, and how the objects built from it are joined together. The fixture
 * registers into an empty container before each test; the tests then look services up by key and
 * compare object identity, initial state or the order in the container's build log. Tests that
 * need an untouched log or their own data folders set up a second registry and container of their
 * own. Results of asynchronous calls are awaited, while state that follows later is polled with
 * spinUntil.
 */
#include "app/shell/registration_modules.h"
#include "app/backup/cloud_check/cloud_check_watcher.h"
#include "app/backup/coordinator/backup_coordinator.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/status/backup_facade.h"
#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/account/google_auth_provider.h"
#include "app/cloud/session/secure_session_vault.h"
#include "app/core/container.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast_controller.h"
#include "app/library/folder_roots_controller.h"
#include "app/library/images/viewer_image_source.h"
#include "app/library/library_index.h"
#include "app/library/library_root_store.h"
#include "app/library/library_service.h"
#include "app/library/remove_library_root.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/shell/client_identity.h"
#include "app/shell/computer_name.h"
#include "app/shell/preference_store.h"
#include "app/shell/service_keys.h"
#include "app/shell/settings_repository.h"
#include "app/shell/window_layout_preferences.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_service.h"
#include "app/views/actions/selection_actions.h"
#include "app/views/albums/album_actions.h"
#include "app/views/albums/album_change_tracker.h"
#include "app/views/albums/album_use_cases.h"
#include "app/views/data/unified_timeline.h"
#include "app/views/sidebar/album_order.h"
#include "app/views/sidebar/sidebar_state_holder.h"
#include "app/views/state/library_view_state_holder.h"
#include "engine/method_channel.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace vellora::shell {
namespace {

using core::Container;

// One expected registration. The key is spelled the way keyOf prints it, so a named row carries
// its name in quotes, as in AuthProvider "google".
struct Row {
  const char* key;
  core::ServiceLifetime lifetime;
};
// One-letter aliases keep the table to one short row per service. A long-lived service is built
// once and then shared by later lookups; a per-lookup service is a new object each time it is
// asked for.
constexpr auto L = core::ServiceLifetime::longLived;
constexpr auto F = core::ServiceLifetime::perLookup;

// Both modules' registration tables, in order: 54 rows of the app module, then 64 of the core.
const std::vector<Row> kTables{
    {"ClientIdentity", L},
    {"CloudProgressNotifier", L},
    {"LibraryIndexDatabase", L},
    {"MediaBridge", L},
    {"WindowService", L},
    {"MgToastController", L},
    {"TransferCounter", L},
    {"IdleTimer", L},
    {"SystemTrash", L},
    {"LibraryViewStateHolder", F},
    {"AuthProvider \"apple\"", L},
    {"CloudTrashActions", L},
    {"FileClipboard", L},
    {"ExternalUrlOpener", F},
    {"AccountActions", L},
    {"ClearTrashedMarks", F},
    {"FileHasher", L},
    {"MediaService", L},
    {"FolderWatcherFactory", L},
    {"FolderPicker", L},
    {"DepartureRecorder", L},
    {"FileRevealer", L},
    {"AuthProvider \"google\"", L},
    {"BookmarksBridge", L},
    {"DiskSpaceProbe", L},
    {"UploadHttpClient", L},
    {"BackupWakeUpScheduler", L},
    {"DesktopPreferences", L},
    {"WindowLayoutPreferences", L},
    {"WindowCloseGuard", L},
    {"ThumbnailDiskCache", L},
    {"AlbumActions", L},
    {"CloudCheckWatcher", L},
    {"LibraryScanner", L},
    {"LibraryRootStore", L},
    {"BackupFacade", L},
    {"HiddenLockController", L},
    {"DownloadFolderStore", L},
    {"LibraryLocator", L},
    {"DownloadActions", L},
    {"ConnectivityProbe", L},
    {"ThumbnailQueue", L},
    {"LocalMediaReader", L},
    {"LibraryService", L},
    {"ViewerImageSource \"device\"", L},
    {"LibraryReader", L},
    {"LibraryController", L},
    {"SidebarStateHolder", F},
    {"VideoSourceFactory", L},
    {"RemoveLibraryRoot", F},
    {"TrashLocalItems", F},
    {"RestoreTrashedItems", F},
    {"SelectionActions", L},
    {"FolderRootsController", L},
    {"CatalogDatabase", L},
    {"SyncHttpClient", L},
    {"SessionVault", L},
    {"AccountPhotoCache", L},
    {"SystemClock", L},
    {"ReleaseNotesSource", F},
    {"PreferenceStore", F},
    {"AccountService", L},
    {"LocalAuthenticator", F},
    {"SettingsSyncAdapter", L},
    {"BackupWorkerMonitor", L},
    {"AuthorizedCaller", L},
    {"CatalogStore", L},
    {"BackupSettingsStore", L},
    {"SyncConfig", L},
    {"AlbumMembershipSource", F},
    {"FolderItemsReader", F},
    {"DeleteAlbumUseCase", F},
    {"RemoveFromAlbumUseCase", F},
    {"ReorderAlbumsUseCase", F},
    {"LoadReleaseNotes", F},
    {"HiddenKeysSource", F},
    {"SyncEngine", L},
    {"AddToAlbumUseCase", F},
    {"CreateAlbumUseCase", F},
    {"RenameAlbumUseCase", F},
    {"SetAlbumCoverUseCase", F},
    {"SyncedSettingsHook", L},
    {"PurgeCatalogLinks", F},
    {"FavoriteKeysSource", F},
    {"SettingsRepository", F},
    {"SyncService", L},
    {"MediaApi", L},
    {"SetFavorites", F},
    {"CatalogChangeUploader", L},
    {"CloudMediaCache", L},
    {"PruneOrphanLinks", F},
    {"LibraryIndex", L},
    {"AppSettingsHolder", F},
    {"MarkHiddenIntroSeen", F},
    {"IsHiddenIntroSeen", F},
    {"BackupLocaleTexts", L},
    {"CloudTrashService", L},
    {"UnifiedTimeline", L},
    {"FolderSectionSource", F},
    {"HideItems", F},
    {"UnhideItems", F},
    {"DayCountsSource", F},
    {"SplashWarmUp", F},
    {"DownloadCloudItems", F},
    {"TrashCloudItems", F},
    {"CollectionSectionSource", F},
    {"SectionCountsSource", F},
    {"DayItemsSource", F},
    {"TimelineSectionSource", F},
    {"ViewerImageSource", L},
    {"HiddenSectionSource", F},
    {"BackupEngine", L},
    {"AlbumListSource", F},
    {"AlbumSectionSource", F},
    {"AlbumChangeTracker", L},
    {"BackupCoordinator", L},
    {"BackupStatusHolder", L},
    {"RestoreCloudItem", F},
};

class RegistrationModulesTest : public ::testing::Test {
 protected:
  // Readiness is read straight after the call, without awaiting, so registered turns true only if
  // registration finished without having to wait for anything.
  void SetUp() override {
    auto registering = registerAppModule(container, &channels);
    registered = registering.isReady();
  }

  // Declared before the container because members are destroyed in reverse order: the registry
  // whose address was handed to registerAppModule outlives the container and the services it
  // holds.
  engine::ChannelRegistry channels;
  Container container;
  bool registered = false;
};

// Gives a registration the same spelling as the table: the type alone when it has no name,
// otherwise type and quoted name. Type ViewerImageSource with name device becomes
// ViewerImageSource "device".
QString keyOf(const Container::Registration& r) {
  return r.name.isEmpty() ? r.type : QStringLiteral("%1 \"%2\"").arg(r.type, r.name);
}

// Compares the container with the table position by position, so a row that is moved, added,
// dropped or given another lifetime fails here. A change to the modules' registrations has to be
// repeated in kTables.
TEST_F(RegistrationModulesTest, AllRowsAreRegisteredInTableOrderBeforeAnyWaitAndNothingIsBuilt) {
  EXPECT_TRUE(registered);
  const auto registrations = container.registrations();
  // The sizes are asserted, not just expected, because the loop below indexes both lists with the
  // same counter and would run past the end of a shorter registration list.
  ASSERT_EQ(registrations.size(), kTables.size());
  // The literal total has to be changed along with the table, so a row cannot slip into or out of
  // both lists unnoticed.
  ASSERT_EQ(kTables.size(), 118u);
  for (size_t i = 0; i < kTables.size(); ++i) {
    EXPECT_EQ(keyOf(registrations[i]), QString::fromUtf8(kTables[i].key)) << "row " << i;
    EXPECT_EQ(registrations[i].lifetime, kTables[i].lifetime) << kTables[i].key;
  }
  // Registering must only record how to build a service. An entry in the log at this point would
  // mean that something was constructed during startup registration.
  EXPECT_TRUE(container.buildLog().isEmpty());
}

// Whichever of the three keys is asked for first has to cause the one build, and the other two
// must then return that same object.
TEST_F(RegistrationModulesTest, TheLibraryServiceIsOneObjectUnderItsThreeKeysInAnyOrder) {
  // Each order starts with a different key, so each key takes one turn at triggering the build.
  const std::vector<std::vector<core::ServiceKey<library::LibraryService>>> orders{
      {keys::LibraryService, keys::LibraryReader, keys::LibraryController},
      {keys::LibraryController, keys::LibraryService, keys::LibraryReader},
      {keys::LibraryReader, keys::LibraryController, keys::LibraryService},
  };
  for (const auto& order : orders) {
    // A new container for each order is essential: the rows are long-lived, so reusing one would
    // hand back the object built by the previous order and its log would already be full.
    engine::ChannelRegistry registry;
    Container fresh;
    auto registering = registerAppModule(fresh, &registry);
    std::vector<std::shared_ptr<library::LibraryService>> got;
    for (const auto& key : order) got.push_back(fresh.get(key));
    // Two comparisons cover all three pointers, since equality carries over from the first to the
    // third.
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[1], got[2]);
    const QStringList log = fresh.buildLog();
    // These names must each be logged exactly once after the three lookups. A count of 2 would
    // mean a second instance of something meant to be shared; 0 would mean the library was built
    // without it.
    for (const QString dependency :
         {"LibraryIndexDatabase", "LibraryRootStore", "BookmarksBridge", "LibraryScanner",
          "FolderWatcherFactory", "ThumbnailQueue", "LibraryLocator", "SystemTrash", "FileRevealer",
          "SystemClock", "DownloadFolderStore", "DepartureRecorder", "LibraryService",
          "LibraryReader", "LibraryController", "MediaBridge"}) {
      EXPECT_EQ(log.count(dependency), 1) << dependency.toStdString() << " in " << order[0].type;
    }
    // A dependency is built before the service that takes it.
    EXPECT_LT(log.indexOf("DepartureRecorder"), log.indexOf("LibraryService"));
    // The same order holds one level further down: the thumbnail queue is itself a dependency of
    // the library, and the disk cache has to exist before it.
    EXPECT_LT(log.indexOf("ThumbnailDiskCache"), log.indexOf("ThumbnailQueue"));
  }
}

// Uses its own container so that the log holds only what a single lookup of SelectionActions pulls
// in.
TEST_F(RegistrationModulesTest, SelectionActionsComeLastAfterTheLibraryAndItsIndex) {
  engine::ChannelRegistry registry;
  Container fresh;
  auto registering = registerAppModule(fresh, &registry);
  const auto actions = fresh.get(keys::SelectionActions);
  // The second lookup returns the existing object, so it adds nothing to the log and the check on
  // the last entry below still holds.
  EXPECT_EQ(actions, fresh.get(keys::SelectionActions));
  EXPECT_FALSE(actions->canUndo());
  EXPECT_FALSE(actions->busy());
  const QStringList log = fresh.buildLog();
  // A service is logged after the ones it depends on, so the service that was asked for ends the
  // list.
  EXPECT_EQ(log.back(), "SelectionActions");
  EXPECT_LT(log.indexOf("SystemTrash"), log.indexOf("LibraryService"));
  EXPECT_LT(log.indexOf("LibraryService"), log.indexOf("LibraryIndex"));
  EXPECT_LT(log.indexOf("TrashLocalItems"), log.indexOf("RestoreTrashedItems"));
  // FileClipboard is the only long-lived row among these; the others would be built anew on every
  // request. A count of 1 therefore shows that assembling SelectionActions asks for each of them
  // just once.
  for (const QString useCase :
       {"ClearTrashedMarks", "SetFavorites", "FileClipboard", "ExternalUrlOpener", "HideItems",
        "UnhideItems", "IsHiddenIntroSeen", "MarkHiddenIntroSeen", "TrashCloudItems"}) {
    EXPECT_EQ(log.count(useCase), 1) << useCase.toStdString();
  }
}

// Covers both lifetimes through object identity, then the two ways a lookup can fail and the
// message each one gives.
TEST_F(RegistrationModulesTest, LifetimesHoldAndUnbuiltOrUnknownKeysFailNamingThemselves) {
  EXPECT_EQ(container.get(keys::LibraryIndex), container.get(keys::LibraryIndex));
  // Two separate rows of the table that must lead to one object, so state held by the media
  // service is not split between two instances.
  EXPECT_EQ(container.get(keys::MediaService), container.get(keys::MediaBridge));
  // Both returned pointers stay alive until the comparison is over, so the second object cannot
  // reuse the address of the first and look equal by chance.
  EXPECT_NE(container.get(keys::PreferenceStore), container.get(keys::PreferenceStore));
  EXPECT_NE(container.get(keys::PurgeCatalogLinks), container.get(keys::PurgeCatalogLinks));

  // AuthProvider is registered only under the names apple and google. A lookup without a name must
  // fail rather than pick one of them, and the failure line is reached only if get returns
  // normally.
  try {
    container.get(keys::AuthProvider);
    ADD_FAILURE() << "an unnamed AuthProvider was found";
  } catch (const core::ServiceNotRegistered& e) {
    EXPECT_STREQ(e.what(), "no service registered for AuthProvider");
  }
  // These keys do have rows in the table, so the container must throw ServiceNotBuiltYet and not
  // ServiceNotRegistered. The empty name in each pair makes it an unnamed lookup.
  for (const auto& [key, name] : std::vector<std::pair<keys::NotBuilt, QString>>{
           {keys::CloudTrashActions, {}}, {keys::DownloadActions, {}}}) {
    try {
      container.get(key, name);
      ADD_FAILURE() << key.type << " was built";
    } catch (const core::ServiceNotBuiltYet& e) {
      // Starting the message with the key's type lets whoever hits the exception see which service
      // was asked for.
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(key.type)) << e.what();
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains("not built yet")) << e.what();
    }
  }
}

// Addresses are compared because the caller hands out references: equal addresses prove that it
// uses the container's own account service and HTTP client, not private copies.
TEST_F(RegistrationModulesTest, OneAccountServiceBehindTheAuthorizedCallerAndBothProviders) {
  const auto account = container.get(keys::AccountService);
  const auto caller = container.get(keys::AuthorizedCaller);
  EXPECT_EQ(&caller->account(), account.get());
  EXPECT_EQ(&caller->http(), container.get(keys::SyncHttpClient).get());
  // Offered only by a build that carries the OAuth client; the test build carries none.
  EXPECT_EQ(container.get(keys::AuthProvider, QStringLiteral("google"))->available(),
            !cloud::GoogleSignInSettings::fromBuild().clientId.isEmpty());
  EXPECT_FALSE(container.get(keys::AuthProvider, QStringLiteral("apple"))->available());
  // Nothing is read from the key store until the session is restored.
  EXPECT_FALSE(account->restored());
  // Building the account service must leave it without a session; one can appear only after a
  // restore or a sign-in.
  EXPECT_FALSE(account->currentSession());
  // The container returns the vault through its general type, so the cast is what confirms that
  // the secure implementation is the one bound to the key.
  EXPECT_NE(dynamic_cast<cloud::SecureSessionVault*>(container.get(keys::SessionVault).get()),
            nullptr);
}

// Everything that syncs must share one engine. The lookups come first and the engine's state is
// read last, so an engine started as a side effect of building its users would be caught.
TEST_F(RegistrationModulesTest, OneSyncEngineLendsItsClockToTheMediaClient) {
  const auto engine = container.get(keys::SyncEngine);
  EXPECT_EQ(engine, container.get(keys::SyncEngine));
  // The service exposes its engine by reference, hence the comparison of addresses with the
  // pointer from the container.
  EXPECT_EQ(&container.get(keys::SyncService)->engine(), engine.get());
  EXPECT_EQ(container.get(keys::SyncConfig)->adapterFor("settings"),
            static_cast<sync::SyncAdapter*>(container.get(keys::SettingsSyncAdapter).get()));
  // Building the media client and the cloud cache starts nothing.
  container.get(keys::MediaApi);
  // Results are dropped on purpose: the lookups only have to run the factories before the two
  // checks that follow.
  container.get(keys::CloudMediaCache);
  EXPECT_FALSE(engine->started());
  EXPECT_EQ(engine->status().state, sync::SyncState::off);
}

// Without a session, starting the backup has to complete normally, bind no account and leave the
// engine idle.
TEST_F(RegistrationModulesTest, SignedOutTheBackupStartsWithNothingToBackUp) {
  const auto coordinator = container.get(keys::BackupCoordinator);
  // Waits for the start to finish, because the binding and the running flag say nothing reliable
  // while it is still in progress.
  testing::await(coordinator->startBackupOnce().wait());
  EXPECT_EQ(coordinator->boundAccount(), std::nullopt);
  EXPECT_EQ(&coordinator->engine(), container.get(keys::BackupEngine).get());
  EXPECT_FALSE(container.get(keys::BackupEngine)->state().running);
  // With no saved layout the window bounds are absent, so a caller must handle the empty optional,
  // while both panel widths still come back as usable numbers: 260 and 320.
  const auto layout = testing::await(container.get(keys::WindowLayoutPreferences)->load());
  EXPECT_FALSE(layout.bounds.has_value());
  EXPECT_EQ(layout.sidebarWidth, 260.0);
  EXPECT_EQ(layout.inspectorWidth, 320.0);
}

// The facade's actions are wired to the session and the coordinator; signed out they change
// nothing, and the cloud check starts with nothing to compare.
TEST_F(RegistrationModulesTest, SignedOutTheFacadeActsThroughTheCoordinatorAndTheCheckCountsNone) {
  // The coordinator is started before the facade is fetched, so the actions below run against one
  // that has already settled on having no account.
  const auto coordinator = container.get(keys::BackupCoordinator);
  testing::await(coordinator->startBackupOnce().wait());
  const auto facade = container.get(keys::BackupFacade);
  backup::BackupFacadeServices& services = facade->services();
  // Asserted so that the test stops here if a callback was left unset, instead of calling an empty
  // one a few lines down.
  ASSERT_TRUE(services.signedInAccountId);
  ASSERT_TRUE(services.runNow);
  ASSERT_TRUE(services.saveIntroFolderChoice);
  EXPECT_EQ(services.signedInAccountId(), std::nullopt);
  // Both actions are awaited to their end before the account and the engine are read again;
  // otherwise a late effect could be missed.
  testing::await(facade->resumeAndRunBackup());
  testing::await(facade->setFolderIncluded(QStringLiteral("root"), false));
  EXPECT_EQ(coordinator->boundAccount(), std::nullopt);
  EXPECT_FALSE(container.get(keys::BackupEngine)->state().running);

  const auto check = container.get(keys::CloudCheckWatcher);
  EXPECT_EQ(check, container.get(keys::CloudCheckWatcher));
  // Starting twice must be harmless: after the second call the count is still 0 and no check is
  // running.
  check->start();
  check->start();
  EXPECT_EQ(check->count(), 0);
  EXPECT_FALSE(check->running());
}

// Separates what the views share, namely the timeline, the album commands and the change tracker,
// from what each lookup creates for itself, namely section sources and view state holders.
TEST_F(RegistrationModulesTest, TheViewsFollowOneTimelineAndEachSectionGetsItsOwnHolder) {
  const auto timeline = container.get(keys::UnifiedTimeline);
  EXPECT_EQ(timeline, container.get(keys::UnifiedTimeline));
  EXPECT_NE(container.get(keys::TimelineSectionSource), container.get(keys::TimelineSectionSource));
  EXPECT_FALSE(container.get(keys::CatalogChangeUploader)->isBound());
  // These three lookups have no expectation of their own; they fail the test only if building one
  // of them throws.
  container.get(keys::SectionCountsSource);
  container.get(keys::AlbumListSource);
  container.get(keys::CloudTrashService);
  // The album commands are one object; their writes stay local while no cloud catalog is bound.
  EXPECT_EQ(container.get(keys::AlbumActions), container.get(keys::AlbumActions));
  EXPECT_FALSE(container.get(keys::AlbumChangeTracker)->isCloudBound());

  // Each lookup yields a separate holder, so two views can show different sections without
  // overwriting each other's state.
  const auto holder = container.get(keys::LibraryViewStateHolder);
  EXPECT_NE(holder, container.get(keys::LibraryViewStateHolder));
  // With no account bound the timeline is the library index's own value.
  EXPECT_EQ(timeline->current(), container.get(keys::LibraryIndex)->state());
  holder->add(views::SectionOpened{views::LibrarySection(), TimelineOrder::newestFirst, false,
                                   QDateTime::currentDateTime()});
  // Opening a section loads it asynchronously, so the state is polled. The failed flag is checked
  // as well because an empty list alone would not tell an empty library from a load that went
  // wrong.
  EXPECT_TRUE(testing::spinUntil([&] { return holder->state().loaded; }));
  EXPECT_TRUE(holder->state().items.empty());
  EXPECT_FALSE(holder->state().failed);
  // Closes the holder while the container and the services it listens to still exist.
  holder->close();
}

TEST_F(RegistrationModulesTest, TheFolderAndImageRowsShareWhatTheyHold) {
  // The unnamed image source builds the "device" one first and wraps that same object.
  const auto viewer = container.get(keys::ViewerImageSource);
  const QStringList log = container.buildLog();
  // Entries are compared as whole strings, so searching for ViewerImageSource does not match the
  // entry that also carries the name device.
  EXPECT_LT(log.indexOf("ViewerImageSource \"device\""), log.lastIndexOf("ViewerImageSource"))
      << log.join(", ").toStdString();
  EXPECT_EQ(container.get(keys::ViewerImageSource, QStringLiteral("device")),
            container.get(keys::ViewerImageSource, QStringLiteral("device")));

  // Removing a root is a fresh command object each time, whereas the folder controller is shared,
  // so its busy state is the same for everyone who asks.
  EXPECT_NE(container.get(keys::RemoveLibraryRoot), container.get(keys::RemoveLibraryRoot));
  const auto folders = container.get(keys::FolderRootsController);
  EXPECT_EQ(folders, container.get(keys::FolderRootsController));
  EXPECT_FALSE(folders->busy());
  EXPECT_EQ(container.get(keys::MgToastController), container.get(keys::MgToastController));
}

// The computer name is replaced before the first lookup of the identity, since the identity is
// built then.
TEST_F(RegistrationModulesTest, ClientIdentityTakesTheComputerNameAndTheBuildsVersion) {
  setComputerName(QStringLiteral("atelier"));
  const auto identity = container.get(keys::ClientIdentity);
  // The override is removed before the checks run, so it cannot leak into other tests. The
  // identity still reports atelier afterwards, which shows that it keeps the name it was built
  // with.
  setComputerName(std::nullopt);
  EXPECT_EQ(identity->appId(), "vellora");
  EXPECT_EQ(identity->platform(), "linux");
  EXPECT_EQ(identity->computerName(), QStringLiteral("atelier"));
  // The version must be exactly three numbers joined by dots: 1.4.0 matches, while 1.4 and
  // 1.4.0-beta do not.
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(identity->appVersion()).hasMatch())
      << identity->appVersion().toStdString();
}

// Repositories are created per lookup, so a value written through one and read through the other
// proves that the stored data is shared and not cached in one object.
TEST_F(RegistrationModulesTest, TwoSettingsRepositoriesAreTwoObjectsOverTheSameStoredValues) {
  auto first = container.get(keys::SettingsRepository);
  auto second = container.get(keys::SettingsRepository);
  EXPECT_NE(first, second);
  testing::await(first->write(QStringLiteral("font_family"), QStringLiteral("manrope")));
  EXPECT_EQ(testing::await(second->fontFamily()), kit::QfFontFamily::manrope);
  // The stored value outlives both repositories, so the test ends by replacing manrope with
  // notoSans.
  testing::await(first->write(QStringLiteral("font_family"), QStringLiteral("notoSans")));
}

// Building services touches no file: the databases open with their first query and the
// thumbnail folder appears with the first thumbnail.
// Each window gets its own sidebar holder over the library and the catalog; an album dropped
// on another in the sidebar is saved through the album commands and comes back in the state.
TEST_F(RegistrationModulesTest, EachWindowGetsItsOwnSidebarHolderFollowingTheCatalog) {
  QTemporaryDir data;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  // The data folder is redirected before the container is made, so that the databases it opens
  // land in the temporary folder.
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  {
    // The inner block destroys the container and its services before the variable is put back and
    // the temporary folder is deleted.
    engine::ChannelRegistry registry;
    Container fresh;
    auto registering = registerAppModule(fresh, &registry);
    const auto holder = fresh.get(keys::SidebarStateHolder);
    EXPECT_NE(holder, fresh.get(keys::SidebarStateHolder));
    holder->add(views::SidebarStarted{});
    EXPECT_TRUE(testing::spinUntil([&] { return holder->state().rootsLoaded; }));
    EXPECT_TRUE(holder->state().roots.empty());

    const auto create = fresh.get(keys::CreateAlbumUseCase);
    // The use case returns a variant. If creating the album fails, std::get throws and the test
    // ends here rather than going on with a meaningless id.
    const qint64 trips = std::get<qint64>(testing::await(create->call("Trips")));
    const qint64 pets = std::get<qint64>(testing::await(create->call("Pets")));
    // Reads the holder's current state on every call, which lets spinUntil see the album list
    // change.
    const auto ids = [&] {
      std::vector<qint64> out;
      for (const views::AlbumSummary& album : holder->state().albums) out.push_back(album.id);
      return out;
    };
    EXPECT_TRUE(testing::spinUntil([&] { return ids() == std::vector<qint64>{trips, pets}; }));

    // The saver takes a reference from a temporary pointer. That is valid because AlbumActions is
    // long-lived and the container keeps it for the rest of the block.
    views::AlbumActionsOrderSaver saver(*fresh.get(keys::AlbumActions));
    EXPECT_TRUE(
        testing::await(views::moveDroppedAlbum(saver, holder->state().albums, pets, trips)));
    // Pets was dropped on Trips, so the order turns from trips, pets into pets, trips. It is
    // polled because the new order reaches the holder through the catalog after the save.
    EXPECT_TRUE(testing::spinUntil([&] { return ids() == std::vector<qint64>{pets, trips}; }));
    holder->close();
  }
  qputenv("XDG_DATA_HOME", oldData);
}

// Looks up the storage services first and checks that both folders are empty, then uses two of
// them and checks what appears.
TEST_F(RegistrationModulesTest, LookupsCreateNoFilesUntilTheFirstQuery) {
  QTemporaryDir data;
  QTemporaryDir cache;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  // Thumbnails go wherever this process-wide hook points. The platform function is installed so
  // that they follow the redirected cache folder, and the earlier hook is kept to be restored.
  const library::ThumbnailFolderHook oldHook = library::thumbnailFolderHook();
  library::setThumbnailFolderHook(&library::platformThumbnailFolder);
  {
    engine::ChannelRegistry registry;
    Container fresh;
    auto registering = registerAppModule(fresh, &registry);
    auto index = fresh.get(keys::LibraryIndex);
    auto roots = fresh.get(keys::LibraryRootStore);
    auto thumbs = fresh.get(keys::ThumbnailDiskCache);
    fresh.get(keys::CatalogStore);
    fresh.get(keys::DesktopPreferences);
    // Counts directories as well as files, so even an empty folder created too early is noticed.
    const auto anyFiles = [](const QString& root) {
      return !QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty();
    };
    EXPECT_FALSE(anyFiles(data.path()));
    EXPECT_FALSE(anyFiles(cache.path()));

    // The first query is what creates library.sqlite. The other database file must stay absent,
    // although the catalog store has been looked up too.
    testing::await(roots->roots());
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_TRUE(QFile::exists(appData + "/library.sqlite")) << appData.toStdString();
    EXPECT_FALSE(QFile::exists(appData + "/vellora.sqlite"));
    // The bytes need not be a real picture, because only the creation of the thumbnail folder is
    // checked.
    testing::await(thumbs->write(QStringLiteral("f:1"), 256, QByteArray("jpeg")));
    EXPECT_TRUE(QFileInfo(library::platformThumbnailFolder()).isDir());
  }
  library::setThumbnailFolderHook(oldHook);
  qputenv("XDG_DATA_HOME", oldData);
  qputenv("XDG_CACHE_HOME", oldCache);
}

}  // namespace
}  // namespace vellora::shell
