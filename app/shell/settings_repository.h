#pragma once

#include "app/kit/theme/kit_enums.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/hour_format.h"
#include "app/shell/preference_store.h"
#include "app/shell/settings_values.h"
#include "app/shell/synced_settings.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::shell {

// Reads and writes keys of the preference store as texts. The base of the settings stores;
// both operations may be replaced (tests put a failing store in).
class PreferenceBackedStore {
 public:
  explicit PreferenceBackedStore(PreferenceStore store) : store_(std::move(store)) {}
  virtual ~PreferenceBackedStore() = default;
  PreferenceBackedStore(const PreferenceBackedStore&) = delete;
  PreferenceBackedStore& operator=(const PreferenceBackedStore&) = delete;

  virtual QCoro::Task<std::optional<QString>> read(QString key);
  virtual QCoro::Task<> write(QString key, QString text);

 private:
  PreferenceStore store_;
};

// The app settings that follow the account. Each reader reads its one key and maps the stored
// text to a value; a text that names no member is no error, it reads as the key's default (or
// as no value where the reader answers an optional). Readers that match "after the last dot"
// accept a bare member name and one prefixed by "Type."; the others need the exact name.
// Names are case-sensitive. A failing store reaches the caller from every reader and writer.
//
// Every write goes through setString, which tells the sync engine (through the hook) of each
// change of a synced key. The hook must outlive the repository. UI thread only; the repository
// must outlive its tasks.
class SettingsRepository : public PreferenceBackedStore, public l10n::AppLanguageSetting {
 public:
  SettingsRepository(PreferenceStore store, SyncedSettingsHook& hook)
      : PreferenceBackedStore(std::move(store)), hook_(hook) {}

  // After the last dot. Absent: none; any other text: system.
  QCoro::Task<std::optional<kit::QfThemeMode>> themeMode();
  // After the last dot, any of the variants for either side; otherwise standard.
  QCoro::Task<kit::QfThemeVariant> lightThemeVariant();
  QCoro::Task<kit::QfThemeVariant> darkThemeVariant();
  // After the last dot; otherwise notoSans.
  QCoro::Task<kit::QfFontFamily> fontFamily();
  // After the last dot; absent or unknown: none.
  QCoro::Task<std::optional<l10n::AppLanguages>> appLanguage() override;
  QCoro::Task<std::optional<l10n::TimeFormat>> timeFormat();
  // Exact; absent or unknown: none.
  QCoro::Task<std::optional<kit::QfWeekFirstDay>> weekFirstDay();
  // "3", "4" or "5"; otherwise four.
  QCoro::Task<GridColumns> gridColumns();
  // Exact; otherwise newestFirst.
  QCoro::Task<TimelineOrder> timelineOrder();
  // Exact; otherwise timeline.
  QCoro::Task<HomeView> homeView();
  // "true" only.
  QCoro::Task<bool> cloudBadges();
  // "true" only; an absent "scrolling_hide_app_bar" takes the older "top_bar_behavior" key,
  // whose "scrolls" meant the same.
  QCoro::Task<ScrollingBehavior> scrollingBehavior();
  // Exact names, first of each kept in order, unknown ones dropped; absent: all three.
  QCoro::Task<QList<HomeBarAction>> homeBarActions();
  QCoro::Task<BarCustomization> albumBar();
  QCoro::Task<BarCustomization> accountBar();
  // Absent lists take the default's actions or stay empty; a stored "[]" is an empty list.
  // Throws TextListException when a stored list holds a non-text element.
  QCoro::Task<BarCustomization> readBarCustomization(QString actionsKey, BarCustomization defaults,
                                                     QString hiddenKey, QString keepInMenuKey,
                                                     QString menuOrderKey);

  // Writes the text; when the key is synced and its stored text changed (absent counts as a
  // change), then awaits SyncedSettingsHook::keyWritten. A failing write reaches the caller and
  // nothing is announced.
  QCoro::Task<> setString(QString key, QString text);

  QCoro::Task<> setThemeMode(kit::QfThemeMode mode);
  QCoro::Task<> setLightThemeVariant(kit::QfThemeVariant variant);
  QCoro::Task<> setDarkThemeVariant(kit::QfThemeVariant variant);
  QCoro::Task<> setFontFamily(kit::QfFontFamily family);
  QCoro::Task<> setAppLanguage(l10n::AppLanguages language);
  QCoro::Task<> setTimeFormat(l10n::TimeFormat format);
  QCoro::Task<> setWeekFirstDay(kit::QfWeekFirstDay day);
  QCoro::Task<> setTimelineOrder(TimelineOrder order);
  QCoro::Task<> setCloudBadges(bool on);

 private:
  SyncedSettingsHook& hook_;
};

}  // namespace vellora::shell
