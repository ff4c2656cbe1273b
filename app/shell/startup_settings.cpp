/*
 * Gathers the settings for the first frame one after another, each group of reads inside its own
 * try block so that a failure costs only that group. The order matters in one place: the language
 * is settled before the clock and week defaults, which are derived from it. Stored values then
 * replace those defaults where the repository has them.
 */
#include "app/shell/startup_settings.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/shell/settings_repository.h"

using namespace Qt::StringLiterals;

namespace vellora::shell {
namespace {

// Call inside a catch block only.
void logReadFailure(const QString& what) {
  // std::current_exception() is null outside a handler, so elsewhere there would be no error to
  // name.
  core::logLine(u"main", what + core::errorTypeName(std::current_exception()));
}

}  // namespace

QString StartupSettings::toString() const {
  return u"StartupSettings(%1, %2/%3, %4, %5, %6, %7, %8, %9)"_s.arg(
      core::enumName(themeMode), core::enumName(lightVariant), core::enumName(darkVariant),
      core::enumName(language), core::enumName(timeFormat), core::enumName(weekFirstDay),
      core::enumName(gridColumns), core::enumName(fontFamily), core::enumName(homeView));
}

l10n::TimeFormat defaultTimeFormat(l10n::AppLanguages language) {
  return language == l10n::AppLanguages::english ? l10n::TimeFormat::half : l10n::TimeFormat::full;
}

kit::QfWeekFirstDay defaultWeekFirstDay(l10n::AppLanguages language) {
  switch (language) {
    case l10n::AppLanguages::brazillianPortuguese:
    case l10n::AppLanguages::english:
    case l10n::AppLanguages::japanese:
      return kit::QfWeekFirstDay::sunday;
    // A language added to the enumeration without a case above starts its week on monday.
    default:
      return kit::QfWeekFirstDay::monday;
  }
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.
// Each step catches everything: a setting that cannot be read must not keep the window away.

QCoro::Task<StartupSettings> readStartupSettings(SettingsRepository& settings,
                                                 QList<l10n::LocaleId> preferredLocales,
                                                 QString systemLocaleName) {
  StartupSettings result;

  try {
    auto read = settings.themeMode();
    // An absent theme comes back as no value, and value_or turns it into system, the same result
    // as a failed read.
    result.themeMode = (co_await std::move(read)).value_or(kit::QfThemeMode::system);
  } catch (...) {
    result.themeMode = kit::QfThemeMode::system;
    logReadFailure(u"falha ao ler o tema: "_s);
  }

  // A light variant that cannot be read leaves both at standard; the dark one alone only itself.
  try {
    auto readLight = settings.lightThemeVariant();
    const kit::QfThemeVariant light = co_await std::move(readLight);
    // Kept before the dark read begins, so a failure there cannot take the light variant back.
    result.lightVariant = light;
    auto readDark = settings.darkThemeVariant();
    result.darkVariant = co_await std::move(readDark);
  } catch (...) {
    result.darkVariant = kit::QfThemeVariant::standard;
    logReadFailure(u"falha ao ler as variantes do tema: "_s);
  }

  // Set before the read, so that the system's language stands both when nothing is stored and when
  // the store fails.
  result.language = l10n::systemAppLanguage(preferredLocales, systemLocaleName);
  try {
    auto read = settings.appLanguage();
    if (const auto stored = co_await std::move(read)) result.language = *stored;
  } catch (...) {
    logReadFailure(u"falha ao ler o idioma: "_s);
  }

  // Must come after the language block: a stored japanese on an english system gives full and
  // sunday here, where the system's language would have given half and sunday.
  result.timeFormat = defaultTimeFormat(result.language);
  result.weekFirstDay = defaultWeekFirstDay(result.language);
  // A time format that cannot be read leaves both at their defaults; the week alone only itself.
  try {
    auto readTime = settings.timeFormat();
    const std::optional<l10n::TimeFormat> time = co_await std::move(readTime);
    // Applied before the week is read, so a stored time format survives a failing week read.
    if (time) result.timeFormat = *time;
    auto readWeek = settings.weekFirstDay();
    if (const auto week = co_await std::move(readWeek)) result.weekFirstDay = *week;
  } catch (...) {
    logReadFailure(u"falha ao ler os formatos: "_s);
  }

  try {
    auto read = settings.gridColumns();
    result.gridColumns = co_await std::move(read);
  } catch (...) {
    // The repository already maps absent and unknown texts to four, so this branch serves a
    // failing store.
    result.gridColumns = GridColumns::four;
    logReadFailure(u"falha ao ler as colunas da grade: "_s);
  }

  try {
    auto read = settings.fontFamily();
    result.fontFamily = co_await std::move(read);
  } catch (...) {
    result.fontFamily = kit::QfFontFamily::notoSans;
    logReadFailure(u"falha ao ler a fonte: "_s);
  }

  try {
    auto read = settings.homeView();
    result.homeView = co_await std::move(read);
  } catch (...) {
    result.homeView = HomeView::timeline;
    logReadFailure(u"falha ao ler a tela inicial: "_s);
  }

  const StartupSettings settled = result;
  co_return settled;
}

}  // namespace vellora::shell
