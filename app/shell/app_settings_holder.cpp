/*
 * Turns three events into changes of the app settings state. The start-up event and a refresh both
 * end in applySettings(), which reads the settings one by one from the repository, each with a
 * fallback, and publishes them together; what differs is whether the fallbacks come from the event
 * or from the current state. A timeline order change goes the other way, into the state first and
 * then to the repository. Failed reads and writes are logged here and do not reach the sender of
 * the event.
 */
#include "app/shell/app_settings_holder.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

using namespace Qt::StringLiterals;

namespace vellora::shell {
namespace {

// The read's value, or the fallback after one log line when it throws.
template <typename T>
QCoro::Task<T> readGuarded(QCoro::Task<T> read, T fallback) {
  // Stays empty only when the read throws. For a setting read as an optional, finding nothing
  // stored still counts as a value and is returned empty, so the caller needs its own value_or()
  // for that case.
  std::optional<T> value;
  try {
    value.emplace(co_await std::move(read));
  } catch (...) {
    core::logLine(u"app_bloc", u"falha ao ler uma preferência: "_s +
                                   core::errorTypeName(std::current_exception()));
  }
  const T result = value ? *value : fallback;
  co_return result;
}

}  // namespace

AppSettingsHolder::AppSettingsHolder(std::unique_ptr<SettingsRepository> repository,
                                     const core::Clock& clock)
    : EventStateHolder(AppSettingsState{}), repository_(std::move(repository)), clock_(clock) {}

QCoro::Task<> AppSettingsHolder::onEvent(AppSettingsEvent event) {
  if (const auto* loaded = std::get_if<StartupSettingsLoaded>(&event)) {
    const StartupSettings values = loaded->settings;
    AppSettingsState next = state();
    next.timeFormat = values.timeFormat;
    next.weekFirstDay = values.weekFirstDay;
    next.gridColumns = values.gridColumns;
    next.homeView = values.homeView;
    // These four show at once, ahead of the repository reads; status is left alone and becomes
    // loaded only in applySettings().
    emitState(next);
    // The braces fill Fallbacks by position. lightVariant and darkVariant share a type, so
    // swapping them would compile and quietly exchange the two fallbacks.
    auto applied = applySettings({values.themeMode, values.lightVariant, values.darkVariant,
                                  values.language, values.timeFormat, values.weekFirstDay,
                                  values.gridColumns, values.fontFamily, values.homeView});
    co_await std::move(applied);
  } else if (std::holds_alternative<AppSettingsRefreshRequested>(event)) {
    const AppSettingsState& current = state();
    // The values are copied into Fallbacks before the first wait. A setting not read yet gets a
    // fixed default, such as English or the system theme, but an empty time format is passed on as
    // it is, to be settled once the language is known.
    auto applied =
        applySettings({current.themeMode.value_or(kit::QfThemeMode::system),
                       current.lightThemeVariant.value_or(kit::QfThemeVariant::standard),
                       current.darkThemeVariant.value_or(kit::QfThemeVariant::standard),
                       current.language.value_or(l10n::AppLanguages::english), current.timeFormat,
                       current.weekFirstDay, current.gridColumns,
                       current.fontFamily.value_or(kit::QfFontFamily::notoSans), current.homeView});
    co_await std::move(applied);
  } else if (const auto* changed = std::get_if<TimelineOrderChanged>(&event)) {
    auto written = changeTimelineOrder(changed->order);
    co_await std::move(written);
  }
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.
// The reads run one after the other, in the order below.

QCoro::Task<> AppSettingsHolder::applySettings(Fallbacks fallbacks) {
  SettingsRepository& settings = *repository_;

  auto readMode = readGuarded(settings.themeMode(), std::optional(fallbacks.themeMode));
  const kit::QfThemeMode themeMode = (co_await std::move(readMode)).value_or(fallbacks.themeMode);
  auto readLight = readGuarded(settings.lightThemeVariant(), fallbacks.lightVariant);
  const kit::QfThemeVariant light = co_await std::move(readLight);
  auto readDark = readGuarded(settings.darkThemeVariant(), fallbacks.darkVariant);
  const kit::QfThemeVariant dark = co_await std::move(readDark);
  // Language is read before time format and first weekday, because both take their defaults from
  // it.
  auto readLanguage = readGuarded(settings.appLanguage(), std::optional(fallbacks.language));
  const l10n::AppLanguages language =
      (co_await std::move(readLanguage)).value_or(fallbacks.language);

  // This fallback serves a read that throws. When nothing is stored, the language's format is used
  // even if fallbacks.timeFormat has a value.
  const l10n::TimeFormat fallbackTime = fallbacks.timeFormat.value_or(defaultTimeFormat(language));
  auto readTime = readGuarded(settings.timeFormat(), std::optional(fallbackTime));
  const l10n::TimeFormat timeFormat =
      (co_await std::move(readTime)).value_or(defaultTimeFormat(language));
  // Failing and finding nothing give different answers: with a fallback of sunday, a read that
  // throws gives sunday, while an empty one gives defaultWeekFirstDay(language).
  auto readWeek = readGuarded(settings.weekFirstDay(), std::optional(fallbacks.weekFirstDay));
  const kit::QfWeekFirstDay weekFirstDay =
      (co_await std::move(readWeek)).value_or(defaultWeekFirstDay(language));
  auto readColumns = readGuarded(settings.gridColumns(), fallbacks.gridColumns);
  const GridColumns gridColumns = co_await std::move(readColumns);

  // The rest falls back on what the state holds now.
  const AppSettingsState before = state();
  auto readScrolling = readGuarded(settings.scrollingBehavior(), before.scrolling);
  const ScrollingBehavior scrolling = co_await std::move(readScrolling);
  auto readOrder = readGuarded(settings.timelineOrder(), before.timelineOrder);
  const TimelineOrder timelineOrder = co_await std::move(readOrder);
  auto readFont = readGuarded(settings.fontFamily(), fallbacks.fontFamily);
  const kit::QfFontFamily fontFamily = co_await std::move(readFont);
  auto readHome = readGuarded(settings.homeView(), fallbacks.homeView);
  const HomeView homeView = co_await std::move(readHome);
  auto readBadges = readGuarded(settings.cloudBadges(), before.cloudBadges);
  const bool cloudBadges = co_await std::move(readBadges);
  auto readHomeBar = readGuarded(settings.homeBarActions(), before.homeBarActions);
  const QList<HomeBarAction> homeBarActions = co_await std::move(readHomeBar);
  auto readAlbumBar = readGuarded(settings.albumBar(), before.albumBar);
  const BarCustomization albumBar = co_await std::move(readAlbumBar);
  auto readAccountBar = readGuarded(settings.accountBar(), before.accountBar);
  const BarCustomization accountBar = co_await std::move(readAccountBar);

  // Other events may have published meanwhile; the values read here win.
  AppSettingsState next = state();
  // Set even when reads failed, since each of those has its fallback by now.
  next.status = AppStateStatus::loaded;
  // Worked out from the clock at this moment only, so a theme that follows a schedule needs
  // another refresh once its switch time has passed.
  next.effectiveThemeMode = kit::resolveThemeMode(themeMode, clock_);
  next.themeMode = themeMode;
  next.lightThemeVariant = light;
  next.darkThemeVariant = dark;
  next.language = language;
  next.timeFormat = timeFormat;
  next.weekFirstDay = weekFirstDay;
  next.gridColumns = gridColumns;
  next.scrolling = scrolling;
  next.timelineOrder = timelineOrder;
  next.fontFamily = fontFamily;
  next.homeView = homeView;
  next.cloudBadges = cloudBadges;
  next.homeBarActions = homeBarActions;
  next.albumBar = albumBar;
  next.accountBar = accountBar;
  emitState(next);
}

QCoro::Task<> AppSettingsHolder::changeTimelineOrder(TimelineOrder order) {
  // Publishing before the write lets listeners see the new order without waiting for storage.
  AppSettingsState next = state();
  next.timelineOrder = order;
  emitState(next);
  std::exception_ptr error;
  try {
    auto written = repository_->setTimelineOrder(order);
    co_await std::move(written);
  } catch (...) {
    // Catching the exception here keeps it inside the coroutine, so a failed write ends the event
    // normally after one log line.
    error = std::current_exception();
  }
  // The order stays as published: the menu shows what the user chose.
  if (error) {
    core::logLine(u"app_bloc", u"falha ao gravar uma preferência: "_s + core::errorTypeName(error));
  }
}

}  // namespace vellora::shell
