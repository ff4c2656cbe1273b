#pragma once

#include "app/core/container.h"
#include "app/shell/app_root.h"

#include <memory>

namespace vellora::kit {
class PortalColorScheme;
}

namespace vellora::views {
class IdleTimer;
}

namespace vellora::shell {

class AppClock;
class AppSettingsHolder;
class SettingsSyncAdapter;

// The app root's services as the running app has them: each looked up in the container when
// first needed. The library preparation and the one-time service start live in a part of their
// own that a preparation still under way keeps alive after the root has gone.
//
// The container must outlive it. UI thread only.
class ContainerAppRootServices final : public AppRootServices {
 public:
  explicit ContainerAppRootServices(core::Container& container);
  ~ContainerAppRootServices() override;

  AppSettingsController& settings() override;
  core::Stream<QString> syncedKeyChanges() override;
  WindowCloseGuard& closeGuard() override;
  WindowLayoutPreferences& layoutPreferences() override;
  kit::TimerScheduler& timers() override;
  kit::SystemColorScheme* systemColorScheme() override;

  QCoro::Task<DesktopAppStatus> prepareLibrary(
      QPointer<QObject> root, std::function<void(DesktopAppStatus)> setStatus) override;
  bool servicesStarted() const override;
  void resumeServices() override;
  void disposeServices() override;

  void noteActivity() override;
  void afterFirstFrame() override;
  QWidget* createLibraryWindow(WindowLayoutController& layout, WindowService& window,
                               QWidget* parent) override;

  struct Preparation;

 private:
  core::Container& container_;
  std::shared_ptr<AppSettingsHolder> settings_;
  std::shared_ptr<SettingsSyncAdapter> syncAdapter_;
  std::shared_ptr<WindowCloseGuard> guard_;
  std::shared_ptr<WindowLayoutPreferences> layoutPreferences_;
  std::shared_ptr<AppClock> clock_;
  std::unique_ptr<kit::PortalColorScheme> colorScheme_;
  std::shared_ptr<Preparation> preparation_;
  std::shared_ptr<views::IdleTimer> idleTimer_;  // looked up on the first key or pointer event
};

}  // namespace vellora::shell
