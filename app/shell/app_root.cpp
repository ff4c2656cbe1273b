/*
 * Builds the app's root widget, which turns two inputs, the settings state and the library's
 * preparation status, into what is on screen. Settings changes go through onSettings to buildApp,
 * which picks palettes, font and locale, while a change of the system colour scheme goes straight
 * to applyTheme. Status changes go through setStatus to showHome, which swaps the one home widget.
 * The constructor wires the listeners first, then builds and shows, and built_ holds back showHome
 * until that first build is done. The destructor unhooks everything that calls back into the root
 * before the members go.
 */
#include "app/shell/app_root.h"

#include "app/kit/mg/library_panels.h"
#include "app/kit/qf/settings.h"
#include "app/kit/qf/system_color_scheme.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_mode.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/theme_variant.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/shell/app_root_homes.h"
#include "app/shell/window_layout_controller.h"
#include "app/shell/window_service.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace vellora::shell {

namespace {

// The kit settings the app runs with: vector icons, the 16-pixel drawings at small sizes.
kit::QfSettings appKitSettings(kit::QfFontFamily family) {
  return kit::QfSettings{.fontFamily = family,
                         .iconRendering = kit::QfIconRendering::vector,
                         .preferIcons16 = true,
                         .logo = QStringLiteral("icons/app_logo_glyph.svg"),
                         .scale = 0.98};
}

// Pointer movement alone counts as input; paint, focus and timer events do not.
bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The parameters are moved from, so later initialisers read the members instead. They rely on the
// declaration order in the class: startup_ before localization_, and services_ before themeWatch_
// and themeTransition_.
AppRoot::AppRoot(StartupSettings startup, MgWindowLayout layout, WindowService& window,
                 std::unique_ptr<AppRootServices> services, QWidget* parent)
    : QWidget(parent),
      startup_(std::move(startup)),
      initialLayout_(std::move(layout)),
      window_(window),
      services_(std::move(services)),
      localization_(new l10n::LocalizationScope(this, l10n::appLocalizationDelegates(),
                                                l10n::appSupportedLocales(),
                                                l10n::appLanguagesLocale(startup_.language))),
      themeWatch_(services_->timers(),
                  [this] { services_->settings().add(AppSettingsRefreshRequested{}); }),
      themeTransition_(this, services_->timers()),
      page_(new QWidget(this)) {
  setObjectName(QStringLiteral("appRoot"));
  setAutoFillBackground(true);
  page_->setObjectName(QStringLiteral("appPage"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(page_);
  auto* pageBox = new QVBoxLayout(page_);
  pageBox->setContentsMargins(0, 0, 0, 0);

  initServices();
  // A settings state that arrived at once has built the app already.
  if (builds_ == 0) buildApp(lastState_);
  // Until here setStatus only records a status, so a preparation that finished during initServices
  // is shown by the call below, without a loading screen first.
  built_ = true;
  showHome();
}

AppRoot::~AppRoot() {
  // The filter and the lifecycle listener both use services_, which is destroyed before the
  // QObject base would drop them by itself.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  themeWatch_.cancel();
  QObject::disconnect(lifecycle_);
  // The task holds a raw pointer to the layout controller, so it has to leave the guard before
  // layout_ is destroyed.
  if (flushBoundsTask_) services_->closeGuard().removeTask(flushBoundsTask_);
  services_->disposeServices();
  syncedKeysSubscription_.cancel();
  settingsSubscription_.cancel();
  layoutController().dispose();
}

// Starts at the widget itself, so passing the root finds its own controller. A null widget or one
// outside any root gives null.
AppSettingsController* AppRoot::settingsOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* root = qobject_cast<const AppRoot*>(w)) return &root->services_->settings();
  }
  return nullptr;
}

// Created on first use, which is in initServices; initialLayout_ matters only then. The close task
// and the library window thus share one controller.
WindowLayoutController& AppRoot::layoutController() {
  if (!layout_) {
    layout_ = std::make_unique<WindowLayoutController>(window_.boundsChanges(),
                                                       services_->layoutPreferences(),
                                                       services_->timers(), initialLayout_);
  }
  return *layout_;
}

void AppRoot::initServices() {
  // 1. The close guard, with the bounds flush as its first task.
  WindowCloseGuard& guard = services_->closeGuard();
  guard.install();
  WindowLayoutController* layout = &layoutController();
  flushBoundsTask_ = guard.addTask([layout]() -> QCoro::Task<bool> {
    // The captured pointer is read before the first suspension, because a coroutine lambda keeps
    // its captures in the closure object and not in the coroutine frame.
    auto flushing = layout->flushBounds();
    co_await std::move(flushing);
    co_return true;
  });

  // 2. Settings changed elsewhere apply at once.
  AppSettingsController& settings = services_->settings();
  // Taken before listening, so that the first state delivered to onSettings is compared with the
  // state the controller already had.
  lastState_ = settings.state();
  syncedKeysSubscription_ = services_->syncedKeyChanges().listen(
      [&settings](const QString&) { settings.add(AppSettingsRefreshRequested{}); });
  // Listening starts before the start-up settings are added below, so the state they produce is
  // not missed.
  settingsSubscription_ =
      settings.states().listen([this](const AppSettingsState& next) { onSettings(next); });

  // 3. The start-up settings become the settings state.
  settings.add(StartupSettingsLoaded{startup_});

  // 4. The app becoming active again; pointer and key input anywhere in the app.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState state) {
                           if (state == Qt::ApplicationActive) onAppResumed();
                         });
    app->installEventFilter(this);
  }
  if (kit::SystemColorScheme* scheme = services_->systemColorScheme()) {
    connect(scheme, &kit::SystemColorScheme::changed, this, [this] { applyTheme(); });
  }

  // 5. The library, not awaited.
  startPreparation();
}

// Installed on the application, so it sees events for all objects on this thread; one click can
// pass several times as it travels from window to widget, and noteActivity has to tolerate
// repeats.
bool AppRoot::eventFilter(QObject* watched, QEvent* event) {
  // Lets everything through.
  if (isUserInput(event->type())) services_->noteActivity();
  return QWidget::eventFilter(watched, event);
}

void AppRoot::onSettings(const AppSettingsState& next) {
  const AppSettingsState previous = std::exchange(lastState_, next);
  // The watch follows the chosen mode, not the effective one: leaving scheduled for a mode with
  // the same effective result cancels the watch without a rebuild.
  if (next.themeMode != previous.themeMode) {
    if (next.themeMode == kit::QfThemeMode::scheduled) {
      if (!themeWatch_.isArmed()) themeWatch_.arm();
    } else {
      themeWatch_.cancel();
    }
  }
  // These are optionals, so a setting read for the first time counts as a change even if it equals
  // the start-up value: language going from empty to the start-up language still rebuilds once.
  const bool rebuild =
      next.effectiveThemeMode != previous.effectiveThemeMode ||
      next.language != previous.language || next.lightThemeVariant != previous.lightThemeVariant ||
      next.darkThemeVariant != previous.darkThemeVariant || next.fontFamily != previous.fontFamily;
  if (rebuild) buildApp(next);
}

// Each setting falls back on its own to the start-up value, so a half-read state still gives a
// complete theme.
void AppRoot::buildApp(const AppSettingsState& state) {
  ++builds_;
  const l10n::AppLanguages language = state.language.value_or(startup_.language);
  // With no effective mode yet, the start-up mode is resolved against the scheduler's clock.
  themeMode_ = state.effectiveThemeMode.value_or(
      kit::resolveThemeMode(startup_.themeMode, services_->timers().clock()));
  fontFamily_ = state.fontFamily.value_or(startup_.fontFamily);
  lightPalette_ = &kit::paletteFor(kit::QfBrightness::light,
                                   state.lightThemeVariant.value_or(startup_.lightVariant));
  darkPalette_ = &kit::paletteFor(kit::QfBrightness::dark,
                                  state.darkThemeVariant.value_or(startup_.darkVariant));
  // Controls outside every themed subtree (a theme without a palette) take these.
  kit::QfPalette::setFallbacks(*lightPalette_, *darkPalette_);
  kit::QfSettingsScope::install(this, appKitSettings(fontFamily_))
      ->setSettings(appKitSettings(fontFamily_));
  applyTheme();
  localization_->setLocale(l10n::appLanguagesLocale(language));
  // The failed panel takes its texts when made: a new language makes it again.
  if (built_ && status_ == DesktopAppStatus::failed) showHome();
}

void AppRoot::applyTheme() {
  // The palettes are null until the first buildApp, and a colour scheme change may call this
  // before then.
  if (!lightPalette_ || !darkPalette_) return;
  kit::SystemColorScheme* scheme = services_->systemColorScheme();
  const kit::QfBrightness brightness =
      kit::brightnessFor(themeMode_, scheme ? scheme->brightness() : kit::QfBrightness::light);
  const bool dark = brightness == kit::QfBrightness::dark;
  themeTransition_.moveTo(brightness, dark ? *darkPalette_ : *lightPalette_, fontFamily_);
}

// Makes a new widget for the current status at each call, even if the status is unchanged, which
// is how buildApp refreshes the failed panel's texts.
void AppRoot::showHome() {
  QWidget* next = nullptr;
  switch (status_) {
    case DesktopAppStatus::preparing:
      next = new LoadingScreen(page_);
      break;
    case DesktopAppStatus::ready:
      next = services_->createLibraryWindow(layoutController(), window_, page_);
      break;
    case DesktopAppStatus::failed:
      next = new kit::LibraryFailedPanel([this] { retry(); }, page_);
      break;
  }
  if (home_) {
    // The retry button may be what called us.
    home_->hide();
    // Deletion waits for the event loop, since retry runs from the panel's own callback and the
    // panel must outlive that call.
    home_->deleteLater();
  }
  home_ = next;
  page_->layout()->addWidget(next);
  next->show();
}

void AppRoot::startPreparation() {
  // The callback captures a plain this; the QPointer is what lets the preparation notice that the
  // root has gone.
  auto preparing = services_->prepareLibrary(
      QPointer<QObject>(this), [this](DesktopAppStatus status) { setStatus(status); });
  Q_UNUSED(preparing);  // not awaited: the loading screen shows meanwhile
}

void AppRoot::setStatus(DesktopAppStatus status) {
  // A repeated status must not replace the home: a second ready would otherwise discard the open
  // library window.
  if (status == status_) return;
  status_ = status;
  if (built_) showHome();
}

void AppRoot::retry() {
  // Has to come first: from failed, another failure would equal the current status and be dropped.
  // Going failed, preparing, failed shows the loading screen and then a fresh panel.
  setStatus(DesktopAppStatus::preparing);
  startPreparation();
}

void AppRoot::onAppResumed() {
  // The refresh and the theme check run whatever the library's status; resuming the services also
  // needs a ready library and started services.
  services_->settings().add(AppSettingsRefreshRequested{});
  themeWatch_.check();
  if (status_ == DesktopAppStatus::ready && services_->servicesStarted()) {
    services_->resumeServices();
  }
}

void AppRoot::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (painted_) return;
  // Set at the first paint, so later repaints do not queue the call again. The timer is bound to
  // this, so it is dropped if the root is destroyed first.
  painted_ = true;
  // After the frame is on screen, not inside its paint.
  QTimer::singleShot(0, this, [this] { services_->afterFirstFrame(); });
}

}  // namespace vellora::shell
