#pragma once

#include "app/core/state_holder.h"
#include "app/core/stream.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/kit/qf/palette.h"
#include "app/shell/app_settings_state.h"
#include "app/shell/library_preparation.h"
#include "app/shell/scheduled_theme_watch.h"
#include "app/shell/startup_settings.h"
#include "app/shell/theme_transition.h"
#include "app/shell/window_bounds.h"
#include "app/shell/window_close_guard.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vellora::kit {
class SystemColorScheme;
}

namespace vellora::l10n {
class LocalizationScope;
}

namespace vellora::shell {

class WindowLayoutController;
class WindowLayoutPreferences;
class WindowService;

// The app-wide settings state and the events that change it.
using AppSettingsController = core::EventStateHolder<AppSettingsEvent, AppSettingsState>;

// What the app root uses of the app's services; the app's own implementation looks each one up
// in the container when it is first needed (app_root_services.h).
class AppRootServices {
 public:
  virtual ~AppRootServices() = default;

  virtual AppSettingsController& settings() = 0;
  // Keys of the synced settings changed by another device or the sync engine.
  virtual core::Stream<QString> syncedKeyChanges() = 0;
  virtual WindowCloseGuard& closeGuard() = 0;
  virtual WindowLayoutPreferences& layoutPreferences() = 0;
  virtual kit::TimerScheduler& timers() = 0;
  // The desktop's colour scheme, which the system theme mode follows; null: always light.
  virtual kit::SystemColorScheme* systemColorScheme() = 0;

  // Prepares the library and, after the first success, starts the services once. Never fails;
  // the status is handed to setStatus only while `root` still exists.
  virtual QCoro::Task<DesktopAppStatus> prepareLibrary(
      QPointer<QObject> root, std::function<void(DesktopAppStatus)> setStatus) = 0;
  virtual bool servicesStarted() const = 0;
  // The app is active again after the services started: a sync if it runs, and a backup run.
  virtual void resumeServices() = 0;
  // The root goes: removes what the service start added to the close guard.
  virtual void disposeServices() = 0;

  // Any pointer or key input: restarts the hidden section's auto-lock countdown.
  virtual void noteActivity() = 0;
  // Once, after the root's first frame has been painted.
  virtual void afterFirstFrame() = 0;

  // The library window, given the live window layout.
  virtual QWidget* createLibraryWindow(WindowLayoutController& layout, WindowService& window,
                                       QWidget* parent) = 0;
};

// The root of the whole interface. It themes and localises the app from the settings state
// (the start-up settings until each setting has been read), shows a loading screen while the
// library is prepared, then the library window or an error screen with a retry, installs the
// close guard with the window-bounds flush, switches the scheduled theme on time, and follows
// the window's bounds into the stored layout.
//
// Everything starts when it is created: nothing it starts is awaited. The window service must
// outlive it. UI thread only.
class AppRoot : public QWidget {
  Q_OBJECT

 public:
  AppRoot(StartupSettings startup, MgWindowLayout layout, WindowService& window,
          std::unique_ptr<AppRootServices> services, QWidget* parent = nullptr);
  ~AppRoot() override;

  // The settings controller of the root above `widget`, or null.
  static AppSettingsController* settingsOf(const QWidget* widget);

  DesktopAppStatus status() const { return status_; }
  // The home screen shown now: loading, library window or error screen.
  QWidget* home() const { return home_; }
  WindowLayoutController& layoutController();
  l10n::LocalizationScope& localization() const { return *localization_; }
  const ScheduledThemeWatch& themeWatch() const { return themeWatch_; }
  const ThemeTransition& themeTransition() const { return themeTransition_; }
  // How many times the themed app was built.
  int builds() const { return builds_; }

  // The app became active again (also called by the lifecycle listener).
  void onAppResumed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initServices();
  void onSettings(const AppSettingsState& next);
  void buildApp(const AppSettingsState& state);
  void applyTheme();
  void showHome();
  void startPreparation();
  void setStatus(DesktopAppStatus status);
  void retry();

  StartupSettings startup_;
  MgWindowLayout initialLayout_;
  WindowService& window_;
  std::unique_ptr<AppRootServices> services_;
  std::unique_ptr<WindowLayoutController> layout_;
  l10n::LocalizationScope* localization_;
  ScheduledThemeWatch themeWatch_;
  ThemeTransition themeTransition_;
  WindowCloseGuard::TaskHandle flushBoundsTask_;
  core::Subscription settingsSubscription_;
  core::Subscription syncedKeysSubscription_;
  QMetaObject::Connection lifecycle_;
  AppSettingsState lastState_;
  kit::ToolkitThemeMode themeMode_ = kit::ToolkitThemeMode::system;
  kit::QfFontFamily fontFamily_ = kit::QfFontFamily::notoSans;
  const kit::QfPalette* lightPalette_ = nullptr;
  const kit::QfPalette* darkPalette_ = nullptr;
  DesktopAppStatus status_ = DesktopAppStatus::preparing;
  QWidget* page_;
  QPointer<QWidget> home_;
  bool built_ = false;
  bool painted_ = false;
  int builds_ = 0;
};

}  // namespace vellora::shell
