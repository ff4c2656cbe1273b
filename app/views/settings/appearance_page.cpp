/*
 * Builds the appearance settings from the controller's pending value and sends each choice back to
 * that controller, so the page keeps no copy of its own. A choice goes through controller.edit();
 * the controller's state stream then triggers rebuild(), and build() lays the column out anew from
 * the new state. The controls therefore show what the controller holds, not what was last clicked.
 * While a save runs they are built without callbacks, which makes them inert. The helpers at the
 * top turn enum values into localized text and wrap edits for the dropdowns.
 */
#include "app/views/settings/appearance_page.h"

#include "app/kit/mg/dropdown.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_variant.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/views/settings/appearance_section_controller.h"
#include "app/views/settings/settings_texts.h"
#include "app/views/settings/variant_swatch.h"

#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;
using l10n::AppLanguages;

namespace {

// The switch has no default branch, so a compiler that warns about unhandled enum values can point
// here when a variant is added. Until a case exists, such a variant falls through to the empty
// string at the end and its swatch has no label.
QString variantLabel(QfThemeVariant variant, const l10n::AppLocalizations& t) {
  switch (variant) {
    case QfThemeVariant::standard:
      return t.themeVariantDefault();
    case QfThemeVariant::ocean:
      return t.themeVariantOcean();
    case QfThemeVariant::sage:
      return t.themeVariantSage();
    case QfThemeVariant::lavender:
      return t.themeVariantLavender();
    case QfThemeVariant::peach:
      return t.themeVariantPeach();
    case QfThemeVariant::rose:
      return t.themeVariantRose();
    case QfThemeVariant::mint:
      return t.themeVariantMint();
    case QfThemeVariant::sand:
      return t.themeVariantSand();
    case QfThemeVariant::sky:
      return t.themeVariantSky();
    case QfThemeVariant::terracotta:
      return t.themeVariantTerracotta();
    case QfThemeVariant::mist:
      return t.themeVariantMist();
    case QfThemeVariant::midnight:
      return t.themeVariantMidnight();
    case QfThemeVariant::abyss:
      return t.themeVariantAbyss();
    case QfThemeVariant::forest:
      return t.themeVariantForest();
    case QfThemeVariant::wine:
      return t.themeVariantWine();
    case QfThemeVariant::amethyst:
      return t.themeVariantAmethyst();
    case QfThemeVariant::amber:
      return t.themeVariantAmber();
    case QfThemeVariant::petrol:
      return t.themeVariantPetrol();
    case QfThemeVariant::chocolate:
      return t.themeVariantChocolate();
    case QfThemeVariant::slate:
      return t.themeVariantSlate();
    case QfThemeVariant::moss:
      return t.themeVariantMoss();
  }
  return {};
}

QString modeDescription(QfThemeMode mode, const l10n::AppLocalizations& t,
                        const l10n::LocaleId& locale) {
  switch (mode) {
    case QfThemeMode::light:
      return t.themeLightDescription();
    case QfThemeMode::dark:
      return t.themeDarkDescription();
    case QfThemeMode::system:
      return t.themeSystemDescription();
    case QfThemeMode::scheduled:
      // Only this description takes arguments: 8:00 and 18:00, written in the locale's own style.
      // Both hours are literals here, so the text does not follow a schedule that is changed
      // elsewhere.
      return t.themeScheduledDescription(hourMinuteText(QTime(8, 0), locale),
                                         hourMinuteText(QTime(18, 0), locale));
  }
  return {};
}

// The change callback of a control: absent (inert) while saving.
template <typename T, typename Apply>
std::function<void(const T&)> editing(AppearanceSectionController& controller, bool saving,
                                      Apply apply) {
  // An empty std::function stands for "not editable". The page is rebuilt when the state changes,
  // so a control made during a save is replaced by one with a callback once the state no longer
  // reports saving.
  if (saving) return {};
  // The controller is captured by reference and must outlive the control. The inner lambda borrows
  // `value` and `apply`, so it may run only during the edit() call. It changes one field of the
  // settings it is handed and returns them, which leaves earlier pending edits to other fields in
  // place.
  return [&controller, apply](const T& value) {
    controller.edit([&](AppearanceSettings v) {
      apply(v, value);
      return v;
    });
  };
}

QWidget* sampleLabel(const QString& text, QfFontFamily family) {
  // The style is a function of the widget, not a fixed value, because the text colour comes from
  // the palette at the place where the label ends up. The family is captured by value since the
  // label outlives this call.
  auto* label = new MgStyledLabel(text, [family](const QWidget* place) {
    return QfTypography::weightedStyle(family, 400)
        .withSize(16)
        .withColor(QfPalette::of(place).text());
  });
  label->setWordWrap(true);
  label->setContentsMargins(0, 4, 0, 4);
  label->setObjectName(QStringLiteral("settings-font-sample"));
  return label;
}

}  // namespace

AppearancePage::AppearancePage(AppearanceSectionController& controller, QWidget* parent)
    : SettingsPage(parent), controller_(controller) {
  // The listener captures `this`; the subscription is kept in a member so that it lives as long as
  // the page.
  states_ = controller_.states().listen([this](const auto&) { rebuild(); });
  // Shows the state the controller already has, without waiting for the next change. The call
  // belongs in this constructor and not in the base class's, where the build() override could not
  // be reached yet.
  rebuild();
}

// Makes one swatch per variant of one brightness; `dark` picks the list, the palette and the
// settings field together. state.edited is dereferenced unchecked, so call this only when a value
// is loaded, as build() makes sure.
QWidget* AppearancePage::variantGrid(bool dark) {
  const auto& state = controller_.state();
  const auto texts = l10n::AppLocalizations::of(this);
  auto* grid = new QWidget;
  auto* wrap = new MgWrapLayout(8, Qt::AlignLeft, grid);
  const QfThemeVariant chosen = dark ? state.edited->darkVariant : state.edited->lightVariant;
  const QfBrightness brightness = dark ? QfBrightness::dark : QfBrightness::light;
  for (QfThemeVariant variant : dark ? darkModeVariants() : lightModeVariants()) {
    auto* swatch = new VariantSwatch(variantLabel(variant, *texts), paletteFor(brightness, variant),
                                     variant == chosen, grid);
    // The dark or light part keeps the names apart when both grids are on the page and offer the
    // same variant.
    swatch->setObjectName(QStringLiteral("settings-variant-") +
                          (dark ? QStringLiteral("dark-") : QStringLiteral("light-")) +
                          core::enumName(variant));
    if (!state.saving()) {
      // `dark` and `variant` are captured by value because the handler runs long after the loop
      // has ended.
      swatch->setOnPress([this, dark, variant] {
        controller_.edit([&](AppearanceSettings v) {
          (dark ? v.darkVariant : v.lightVariant) = variant;
          // The conditional above yields one of two fields as an assignable lvalue, so a press in
          // the dark grid leaves the light variant alone, and the other way round.
          return v;
        });
      });
    }
    wrap->addWidget(swatch);
  }
  return grid;
}

void AppearancePage::build(QVBoxLayout& column) {
  const auto& state = controller_.state();
  if (!state.edited) return;
  // A reference into the controller's state, good for this build only. Callbacks must not capture
  // it; they get the current settings from edit() instead.
  const AppearanceSettings& value = *state.edited;
  const bool saving = state.saving();
  const auto texts = l10n::AppLocalizations::of(this);
  const auto core = l10n::VelloraCoreLocalizations::of(this);
  const l10n::LocaleId locale = localeOf(this);
  AppearanceSectionController& c = controller_;

  // 1. Theme mode.
  auto* theme = new MgDropdown<QfThemeMode>(
      {value.themeMode,
       {{QfThemeMode::light, texts->themeLight()},
        {QfThemeMode::dark, texts->themeDark()},
        {QfThemeMode::system, texts->themeDevice()},
        {QfThemeMode::scheduled, texts->themeAutomatic()}},
       editing<QfThemeMode>(c, saving,
                            [](AppearanceSettings& v, QfThemeMode m) { v.themeMode = m; }),
       texts->themeLabel()});
  column.addWidget(settingsRow(texts->themeLabel(),
                               modeDescription(value.themeMode, *texts, locale), theme,
                               QStringLiteral("settings-theme")));

  // 2. The grids of the mode.
  const bool light = value.themeMode != QfThemeMode::dark;
  const bool dark = value.themeMode != QfThemeMode::light;
  // Each flag excludes only the opposite mode. Light gives the light grid alone, dark the dark
  // grid alone, and system and scheduled give both, since either brightness can then appear.
  if (light) {
    column.addSpacing(12);
    column.addWidget(settingsHeading(texts->lightThemeVariant()));
    column.addWidget(variantGrid(false));
  }
  if (dark) {
    column.addSpacing(12);
    column.addWidget(settingsHeading(texts->darkThemeVariant()));
    column.addWidget(variantGrid(true));
  }
  column.addSpacing(24);

  // 4-7. Language, font and its sample.
  std::vector<MgDropdownOption<AppLanguages>> languages;
  // Options follow the order of the enum, so a language added there shows up here without a change
  // to this page.
  for (AppLanguages language : core::enumValues<AppLanguages>()) {
    languages.push_back({language, languageName(language, *core)});
  }
  auto* language = new MgDropdown<AppLanguages>(
      {value.language, std::move(languages),
       editing<AppLanguages>(c, saving,
                             [](AppearanceSettings& v, AppLanguages l) { v.language = l; }),
       texts->languageLabel()});
  column.addWidget(settingsRow(texts->languageLabel(), std::nullopt, language,
                               QStringLiteral("settings-language")));
  column.addSpacing(16);
  std::vector<MgDropdownOption<QfFontFamily>> fonts;
  for (QfFontFamily family : core::enumValues<QfFontFamily>()) {
    fonts.push_back({family, fontFamilyDisplayName(family)});
  }
  auto* font = new MgDropdown<QfFontFamily>(
      {value.fontFamily, std::move(fonts),
       editing<QfFontFamily>(c, saving,
                             [](AppearanceSettings& v, QfFontFamily f) { v.fontFamily = f; }),
       texts->fontLabel()});
  column.addWidget(
      settingsRow(texts->fontLabel(), std::nullopt, font, QStringLiteral("settings-font")));
  // Uses the pending language and font, not those of the page's own texts, so a choice can be
  // judged before it is saved.
  column.addWidget(sampleLabel(fontSampleText(value.language), value.fontFamily));
  column.addSpacing(24);

  // 9-12. Formats.
  column.addWidget(settingsHeading(texts->formatsTitle()));
  column.addWidget(secondaryText(texts->formatsDescription()));
  column.addSpacing(8);
  auto* time = new MgDropdown<l10n::TimeFormat>(
      {value.timeFormat,
       {{l10n::TimeFormat::full, texts->clock24Hour()},
        {l10n::TimeFormat::half, texts->clock12Hour()}},
       editing<l10n::TimeFormat>(
           c, saving, [](AppearanceSettings& v, l10n::TimeFormat f) { v.timeFormat = f; }),
       texts->timeFormatLabel()});
  column.addWidget(settingsRow(texts->timeFormatLabel(), std::nullopt, time,
                               QStringLiteral("settings-time-format")));
  column.addSpacing(16);
  auto* week = new MgDropdown<QfWeekFirstDay>(
      {value.weekFirstDay,
       {{QfWeekFirstDay::sunday, texts->weekStartsSunday()},
        {QfWeekFirstDay::monday, texts->weekStartsMonday()}},
       editing<QfWeekFirstDay>(c, saving,
                               [](AppearanceSettings& v, QfWeekFirstDay d) { v.weekFirstDay = d; }),
       texts->startOfWeekLabel()});
  column.addWidget(settingsRow(texts->startOfWeekLabel(), std::nullopt, week,
                               QStringLiteral("settings-week-first-day")));
}

}  // namespace vellora::views
