/*
 * Holds the list of synced preference keys, the membership test over it and the hook that passes a
 * changed key on to the adapter.
 */
#include "app/shell/synced_settings.h"

namespace vellora::shell {

const QStringList& syncedSettingKeys() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const QStringList keys = {
      QStringLiteral("theme_mode"),
      QStringLiteral("light_theme_variant"),
      QStringLiteral("dark_theme_variant"),
      QStringLiteral("font_family"),
      QStringLiteral("app_language"),
      QStringLiteral("time_format"),
      QStringLiteral("week_first_day"),
      QStringLiteral("grid_columns"),
      QStringLiteral("timeline_order"),
      QStringLiteral("home_view"),
      QStringLiteral("cloud_badges"),
      QStringLiteral("scrolling_hide_floating_buttons"),
      QStringLiteral("scrolling_hide_app_bar"),
      QStringLiteral("home_bar_actions"),
      QStringLiteral("album_bar_actions"),
      QStringLiteral("album_bar_hidden"),
      QStringLiteral("album_bar_keep_in_menu"),
      QStringLiteral("album_bar_menu_order"),
      QStringLiteral("account_bar_actions"),
      QStringLiteral("account_bar_hidden"),
      QStringLiteral("account_bar_keep_in_menu"),
      QStringLiteral("account_bar_menu_order"),
  };
  return keys;
}

// Compares whole keys, case included: "time_format" matches, "Time_Format" and "time" do not.
bool isSyncedSettingKey(QStringView key) {
  for (const QString& synced : syncedSettingKeys()) {
    if (synced == key) return true;
  }
  return false;
}

// Does not test the key itself. The await ends when the adapter is done, and an exception from the
// adapter reaches the caller.
QCoro::Task<> SyncedSettingsHook::keyWritten(QString key) {
  auto forwarded = adapter_.onLocalKeyChanged(key);
  co_await std::move(forwarded);
}

}  // namespace vellora::shell
