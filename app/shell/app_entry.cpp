#include "app/shell/app_entry.h"

#include "app/core/log.h"
#include "app/database/storage_folders.h"
#include "app/kit/qf/font_family.h"
#include "app/l10n/esperanto_dates.h"
#include "app/l10n/system_locales.h"
#include "app/library/images/views_image_cache.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/shell/app_plugins.h"
#include "app/shell/app_root.h"
#include "app/shell/app_root_services.h"
#include "app/shell/appearance_follower.h"
#include "app/shell/computer_name.h"
#include "app/shell/data_folder.h"
#include "app/shell/licence_registry.h"
#include "app/shell/registration_modules.h"
#include "app/shell/service_keys.h"
#include "app/shell/settings_repository.h"
#include "app/shell/start_trace.h"
#include "app/shell/startup_settings.h"
#include "app/shell/video_backend.h"
#include "app/shell/window_layout_preferences.h"
#include "app/shell/window_service.h"
#include "engine/engine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace vellora::shell {
namespace {

core::Container*& container() {
  static core::Container* instance = nullptr;
  return instance;
}

// Runs inside the application object's destruction, after the host's window is gone.
void tearDownContainer() {
  delete std::exchange(container(), nullptr);
}

constexpr qint64 kImageCacheBytes = 536'870'912;  // 512 MiB
constexpr QSize kDefaultWindowSize(1280, 820);
constexpr QSize kMinimumWindowSize(900, 600);

QCoro::Task<> traceVideoBackend() {
  auto loaded = videoBackendLoaded();
  const bool ready = co_await std::move(loaded);
  startTrace(ready ? QStringLiteral("video ready") : QStringLiteral("video unavailable"));
}

}  // namespace

core::Container* appContainer() {
  return container();
}

int launchApp(engine::Engine& engine) {
  for (const QString& name : registerAppPluginHalves(appPluginHalves())) {
    startTrace(QStringLiteral("plugin ") + name);
  }
  runEntry(engine);
  return 0;
}

QCoro::Task<> runEntry(engine::Engine& engine) {
  QPointer<QWidget> rootView(engine.rootView);
  // The window the host shows while the app starts; closed meanwhile, the start-up ends there
  // rather than showing it again.
  const auto closed = [&rootView] { return !rootView || !rootView->window()->isVisible(); };

  // 1. The toolkit binding: the host's application object.
  if (!QCoreApplication::instance()) co_return;
  startTrace(QStringLiteral("1 binding"));

  // 2. Where the databases, the data and the thumbnails live.
  database::setLibraryDatabaseFolder(&database::applicationSupportFolder);
  database::setCatalogDatabaseFolder(&database::applicationSupportFolder);
  setDataFolderProvider(&database::applicationSupportFolder);
  library::setThumbnailFolderHook(&library::platformThumbnailFolder);
  startTrace(QStringLiteral("2 folders"));

  // 3. The computer's name, for the cloud client identity.
  // Awaited tasks are named: GCC 12 destroys temporaries of a co_await expression twice.
  auto reading = readComputerName();
  setComputerName(co_await std::move(reading));
  if (closed()) co_return;
  startTrace(QStringLiteral("3 computer name"));

  // 4. Every registration is made before this returns; nothing is built. Not awaited.
  if (!container()) {
    container() = new core::Container;
    qAddPostRoutine(&tearDownContainer);
  }
  core::Container& services = *container();
  registerAppModule(services, engine.channels);
  startTrace(QStringLiteral("4 registrations %1").arg(services.registrations().size()));

  // 5. Fonts come from the app's own files only; nothing is fetched.
  const kit::KitFontRegistration fonts = kit::registerKitFonts();
  for (const QString& file : fonts.failed) {
    core::logLine(u"main", QStringLiteral("a fonte não abriu: ") + file);
  }
  startTrace(QStringLiteral("5 fonts"));

  // 6. Licences, whose texts are read only when they are listed.
  registerAppLicences(LicenceRegistry::instance(), kit::kitAssetDir());
  registerPackageLicences(LicenceRegistry::instance(), kit::kitAssetDir());
  startTrace(QStringLiteral("6 licences"));

  // 7. libmpv: the root view starts loading it after its first frame, on a pool thread, so
  // that the load does not hold the dynamic loader while this thread still loads libraries;
  // without it the app runs with no video playback.
  traceVideoBackend();
  startTrace(QStringLiteral("7 video"));

  // 8. ICU loads each locale's date data when first asked; the Esperanto forms are our own.
  l10n::registerEsperantoDateFormats();
  startTrace(QStringLiteral("8 date formats"));

  // 9. The settings the first frame depends on.
  auto settingsStore = services.get(keys::SettingsRepository);
  auto settingsReading = readStartupSettings(*settingsStore, l10n::platformPreferredLocales(),
                                             l10n::systemLocaleName());
  const StartupSettings settings = co_await std::move(settingsReading);
  if (closed()) co_return;
  startTrace(QStringLiteral("9 settings"));

  // 10. The chosen family's weights 400 to 700.
  kit::preloadFontWeights(settings.fontFamily);
  startTrace(QStringLiteral("10 font weights ") + kit::fontFamilyDisplayName(settings.fontFamily));

  // 11. The views' decoded-image cache.
  images::viewsImageCache().setMaxBytes(kImageCacheBytes);
  startTrace(QStringLiteral("11 image cache"));

  // 12. The saved window layout.
  auto layoutPreferences = services.get(keys::WindowLayoutPreferences);
  auto layoutLoading = layoutPreferences->load();
  const MgWindowLayout layout = co_await std::move(layoutLoading);
  if (closed()) co_return;
  startTrace(QStringLiteral("12 window layout"));

  // 13. The native window: title, sizes and placement before the root is mounted.
  auto windowService = services.get(keys::WindowService);
  auto settingUp =
      windowService->setUpMainWindow(layout.bounds, kDefaultWindowSize, kMinimumWindowSize,
                                     QStringLiteral("Vellora"), kit::MgTitleBarStyle::hidden);
  co_await std::move(settingUp);
  if (closed()) co_return;
  startTrace(QStringLiteral("13 main window"));

  // 14. The root view; mounting it schedules the first frame.
  auto* root = new AppRoot(settings, layout, *windowService,
                           std::make_unique<ContainerAppRootServices>(services), rootView);
  auto* layoutBox = new QVBoxLayout(rootView);
  layoutBox->setContentsMargins(0, 0, 0, 0);
  layoutBox->addWidget(root);
  root->show();
  // The native title bar follows the theme's brightness (Apple platforms only).
  new AppearanceFollower(root, engine.channels, root);
  startTrace(QStringLiteral("14 root"));
}

}  // namespace vellora::shell
