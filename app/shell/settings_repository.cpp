/*
 * Turns settings kept as text under fixed keys into typed values and back. The getters await
 * read(), parse the text and fall back to a default or to none when it is absent or unknown. The
 * setters all end in setString(), which writes the text and tells hook_ when a synced key has
 * changed. The keys and the names from core::enumName() are thus the stored format: changing one
 * orphans what users have saved.
 */
#include "app/shell/settings_repository.h"

using namespace Qt::StringLiterals;

namespace vellora::shell {
namespace {

// Only the exact text "true" counts; an absent value, "True" and "1" are all false.
bool isTrue(const std::optional<QString>& text) {
  return text == u"true"_s;
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<std::optional<QString>> PreferenceBackedStore::read(QString key) {
  auto read = store_.getString(key);
  std::optional<QString> text = co_await std::move(read);
  co_return text;
}

// Calls no hook itself; a change that has to be announced must go through setString().
QCoro::Task<> PreferenceBackedStore::write(QString key, QString text) {
  auto written = store_.setString(key, text);
  co_await std::move(written);
}

QCoro::Task<std::optional<kit::QfThemeMode>> SettingsRepository::themeMode() {
  // The local variable hides the member function of the same name from its own initializer on,
  // hence the this->.
  auto read = this->read(u"theme_mode"_s);
  const std::optional<QString> text = co_await std::move(read);
  if (!text) co_return std::nullopt;
  // Absent and unknown differ here: no text gives none, so the caller can tell that nothing was
  // chosen, while a text that names no mode gives system.
  co_return core::enumFromText<kit::QfThemeMode>(*text).value_or(kit::QfThemeMode::system);
}

QCoro::Task<kit::QfThemeVariant> SettingsRepository::lightThemeVariant() {
  auto read = this->read(u"light_theme_variant"_s);
  const std::optional<QString> text = co_await std::move(read);
  // Absent text is parsed as an empty one, so both a missing and an unknown variant come out as
  // standard.
  co_return core::enumFromText<kit::QfThemeVariant>(text.value_or(QString()))
      .value_or(kit::QfThemeVariant::standard);
}

QCoro::Task<kit::QfThemeVariant> SettingsRepository::darkThemeVariant() {
  auto read = this->read(u"dark_theme_variant"_s);
  const std::optional<QString> text = co_await std::move(read);
  co_return core::enumFromText<kit::QfThemeVariant>(text.value_or(QString()))
      .value_or(kit::QfThemeVariant::standard);
}

QCoro::Task<kit::QfFontFamily> SettingsRepository::fontFamily() {
  auto read = this->read(u"font_family"_s);
  const std::optional<QString> text = co_await std::move(read);
  co_return core::enumFromText<kit::QfFontFamily>(text.value_or(QString()))
      .value_or(kit::QfFontFamily::notoSans);
}

QCoro::Task<std::optional<l10n::AppLanguages>> SettingsRepository::appLanguage() {
  auto read = this->read(u"app_language"_s);
  const std::optional<QString> text = co_await std::move(read);
  if (!text) co_return std::nullopt;
  // Unlike in themeMode(), an unknown name also gives none, and the caller cannot tell it from a
  // language never chosen.
  co_return core::enumFromText<l10n::AppLanguages>(*text);
}

QCoro::Task<std::optional<l10n::TimeFormat>> SettingsRepository::timeFormat() {
  auto read = this->read(u"time_format"_s);
  const std::optional<QString> text = co_await std::move(read);
  if (!text) co_return std::nullopt;
  co_return core::enumFromText<l10n::TimeFormat>(*text);
}

QCoro::Task<std::optional<kit::QfWeekFirstDay>> SettingsRepository::weekFirstDay() {
  auto read = this->read(u"week_first_day"_s);
  const std::optional<QString> text = co_await std::move(read);
  if (!text) co_return std::nullopt;
  co_return enumFromExactName<kit::QfWeekFirstDay>(*text);
}

// The stored text is the number of columns in decimal, such as "4", not the enumerator's name. It
// is matched against gridColumnCount() of each enumerator; a number that fits none, or text that
// is no number, gives four.
QCoro::Task<GridColumns> SettingsRepository::gridColumns() {
  auto read = this->read(u"grid_columns"_s);
  const std::optional<QString> text = co_await std::move(read);
  bool ok = false;
  const int count = text.value_or(QString()).toInt(&ok, 10);
  if (ok) {
    for (const GridColumns columns : core::enumValues<GridColumns>()) {
      if (gridColumnCount(columns) == count) co_return columns;
    }
  }
  co_return GridColumns::four;
}

QCoro::Task<TimelineOrder> SettingsRepository::timelineOrder() {
  auto read = this->read(u"timeline_order"_s);
  const std::optional<QString> text = co_await std::move(read);
  co_return enumFromExactName<TimelineOrder>(text.value_or(QString()))
      .value_or(TimelineOrder::newestFirst);
}

QCoro::Task<HomeView> SettingsRepository::homeView() {
  auto read = this->read(u"home_view"_s);
  const std::optional<QString> text = co_await std::move(read);
  co_return enumFromExactName<HomeView>(text.value_or(QString())).value_or(HomeView::timeline);
}

// Badges are off until "true" has been stored.
QCoro::Task<bool> SettingsRepository::cloudBadges() {
  auto read = this->read(u"cloud_badges"_s);
  const std::optional<QString> text = co_await std::move(read);
  co_return isTrue(text);
}

QCoro::Task<ScrollingBehavior> SettingsRepository::scrollingBehavior() {
  auto readButtons = this->read(u"scrolling_hide_floating_buttons"_s);
  const std::optional<QString> buttons = co_await std::move(readButtons);
  auto readAppBar = this->read(u"scrolling_hide_app_bar"_s);
  const std::optional<QString> appBar = co_await std::move(readAppBar);
  bool hideAppBar = isTrue(appBar);
  // The older key counts only while the newer one is absent. With "false" under
  // scrolling_hide_app_bar and "scrolls" under top_bar_behavior the bar stays; with the first
  // missing, it hides.
  if (!appBar) {
    auto readOlder = this->read(u"top_bar_behavior"_s);
    const std::optional<QString> older = co_await std::move(readOlder);
    hideAppBar = older == u"scrolls"_s;
  }
  co_return ScrollingBehavior{isTrue(buttons), hideAppBar};
}

QCoro::Task<QList<HomeBarAction>> SettingsRepository::homeBarActions() {
  auto read = this->read(u"home_bar_actions"_s);
  const std::optional<QString> text = co_await std::move(read);
  // Only an absent setting gets the default three. A stored list without entries stays empty, so a
  // bar the user has cleared does not fill up again.
  if (!text)
    co_return QList<HomeBarAction>{HomeBarAction::timeline, HomeBarAction::albums,
                                   HomeBarAction::filter};
  QList<HomeBarAction> actions;
  for (const QString& name : decodeTextList(*text)) {
    const std::optional<HomeBarAction> action = enumFromExactName<HomeBarAction>(name);
    // Unknown names are skipped and a repeated one keeps its first place: albums, an unknown name,
    // filter, albums gives albums, filter.
    if (action && !actions.contains(*action)) actions << *action;
  }
  co_return actions;
}

QCoro::Task<BarCustomization> SettingsRepository::albumBar() {
  auto read = readBarCustomization(u"album_bar_actions"_s, BarCustomization::albumBarDefault(),
                                   u"album_bar_hidden"_s, u"album_bar_keep_in_menu"_s,
                                   u"album_bar_menu_order"_s);
  BarCustomization bar = co_await std::move(read);
  co_return bar;
}

QCoro::Task<BarCustomization> SettingsRepository::accountBar() {
  auto read = readBarCustomization(u"account_bar_actions"_s, BarCustomization::accountBarDefault(),
                                   u"account_bar_hidden"_s, u"account_bar_keep_in_menu"_s,
                                   u"account_bar_menu_order"_s);
  BarCustomization bar = co_await std::move(read);
  co_return bar;
}

// The parameters are taken by value because the coroutine uses them after suspending, when the
// caller's temporaries are gone. The four reads run one after another, not as a snapshot: a write
// between them may show in the later fields only.
QCoro::Task<BarCustomization> SettingsRepository::readBarCustomization(QString actionsKey,
                                                                       BarCustomization defaults,
                                                                       QString hiddenKey,
                                                                       QString keepInMenuKey,
                                                                       QString menuOrderKey) {
  auto readActions = this->read(actionsKey);
  const std::optional<QString> actions = co_await std::move(readActions);
  auto readHidden = this->read(hiddenKey);
  const std::optional<QString> hidden = co_await std::move(readHidden);
  auto readMenuOrder = this->read(menuOrderKey);
  const std::optional<QString> menuOrder = co_await std::move(readMenuOrder);
  auto readKeepInMenu = this->read(keepInMenuKey);
  const std::optional<QString> keepInMenu = co_await std::move(readKeepInMenu);

  BarCustomization bar;
  // Only the actions fall back to `defaults`; its other fields are not used, and absent ones
  // become empty lists or false. The names stay plain text here, neither checked nor freed of
  // duplicates as in homeBarActions().
  bar.actions = actions ? decodeTextList(*actions) : defaults.actions;
  bar.hidden = hidden ? decodeTextList(*hidden) : QStringList();
  bar.keepInMenu = isTrue(keepInMenu);
  bar.menuOrder = menuOrder ? decodeTextList(*menuOrder) : QStringList();
  co_return bar;
}

QCoro::Task<> SettingsRepository::setString(QString key, QString text) {
  const bool synced = isSyncedSettingKey(key);
  std::optional<QString> before;
  // The old text has to be read before the write replaces it. Keys that are not synced skip this
  // extra read.
  if (synced) {
    auto read = this->read(key);
    before = co_await std::move(read);
  }
  auto written = write(key, text);
  co_await std::move(written);
  // Announced after the write, so a hook that reads the key finds the new text, and a write that
  // throws announces nothing. Storing "dark" over "dark" writes again but stays silent; a first
  // value always counts as a change, since none differs from every text.
  if (synced && before != text) {
    auto announced = hook_.keyWritten(key);
    co_await std::move(announced);
  }
}

// Not a coroutine, like the setters below: it passes on the task of setString(), which owns its
// copies of key and text, so nothing here has to outlive the call.
QCoro::Task<> SettingsRepository::setThemeMode(kit::QfThemeMode mode) {
  return setString(u"theme_mode"_s, core::enumName(mode));
}

QCoro::Task<> SettingsRepository::setLightThemeVariant(kit::QfThemeVariant variant) {
  return setString(u"light_theme_variant"_s, core::enumName(variant));
}

QCoro::Task<> SettingsRepository::setDarkThemeVariant(kit::QfThemeVariant variant) {
  return setString(u"dark_theme_variant"_s, core::enumName(variant));
}

QCoro::Task<> SettingsRepository::setFontFamily(kit::QfFontFamily family) {
  return setString(u"font_family"_s, core::enumName(family));
}

QCoro::Task<> SettingsRepository::setAppLanguage(l10n::AppLanguages language) {
  return setString(u"app_language"_s, core::enumName(language));
}

QCoro::Task<> SettingsRepository::setTimeFormat(l10n::TimeFormat format) {
  return setString(u"time_format"_s, core::enumName(format));
}

// weekFirstDay() reads this back with enumFromExactName(), so the name must be stored exactly as
// core::enumName() gives it.
QCoro::Task<> SettingsRepository::setWeekFirstDay(kit::QfWeekFirstDay day) {
  return setString(u"week_first_day"_s, core::enumName(day));
}

QCoro::Task<> SettingsRepository::setTimelineOrder(TimelineOrder order) {
  return setString(u"timeline_order"_s, core::enumName(order));
}

QCoro::Task<> SettingsRepository::setCloudBadges(bool on) {
  // The spelling matters: isTrue() accepts nothing but "true" when cloudBadges() reads it back.
  return setString(u"cloud_badges"_s, on ? u"true"_s : u"false"_s);
}

}  // namespace vellora::shell
