/*
 * Builds theme values and converts them for stock Qt widgets. buildThemeData fills the general
 * part from a palette and a font family, and buildAppTheme starts from that result, resizes the
 * text styles and then derives the component themes from them. toQPalette and toQFont reduce a
 * finished theme to what QWidget understands. Equality is written out by hand because the palette
 * sits behind a shared pointer.
 */
#include "app/kit/qf/theme_data.h"

namespace vellora::kit {

namespace {

// Takes the style by value and returns a coloured copy, so the result has to be assigned back to
// the text theme.
QfTextStyle colored(QfTextStyle style, const QfPalette& palette) {
  return style.withColor(palette.text());
}

}  // namespace

// One overlay at most: pressed wins over the other two, so an item that is both pressed and
// hovered gets pressedOverlay alone. Hover and focus share a colour and do not add up.
std::optional<QfColor> QfMenuItemTheme::overlayFor(bool pressed, bool hovered, bool focused) const {
  if (pressed) return pressedOverlay;
  if (hovered || focused) return hoverOverlay;
  return std::nullopt;
}

// Every field is listed by hand. A field added to QfThemeData must be added here as well, or two
// themes that differ only in it compare equal and QfThemeScope::setTheme drops the change.
bool operator==(const QfThemeData& a, const QfThemeData& b) {
  // The pointer test covers a shared palette and two nulls. The contents are compared only when
  // both pointers are set, so one null against one palette is unequal without a dereference.
  const bool samePalette =
      a.palette == b.palette || (a.palette && b.palette && *a.palette == *b.palette);
  return samePalette && a.brightness == b.brightness && a.fontFamily == b.fontFamily &&
         a.pageBackground == b.pageBackground && a.appBar == b.appBar &&
         a.textTheme == b.textTheme && a.textSelection == b.textSelection &&
         a.compactDensity == b.compactDensity && a.shrinkWrapTapTargets == b.shrinkWrapTapTargets &&
         a.inkSplash == b.inkSplash && a.splashColor == b.splashColor &&
         a.hoverColor == b.hoverColor && a.focusColor == b.focusColor &&
         a.highlightColor == b.highlightColor && a.icons == b.icons && a.scrollbar == b.scrollbar &&
         a.tooltip == b.tooltip && a.popupMenu == b.popupMenu && a.menuBar == b.menuBar &&
         a.menuItem == b.menuItem && a.dialog == b.dialog && a.divider == b.divider;
}

QfThemeData buildThemeData(QfBrightness brightness, const QfPalette& palette, QfFontFamily family) {
  QfThemeData theme;
  theme.brightness = brightness;
  // Copies the palette into shared storage, so the caller's object need not outlive the theme, and
  // copies of the theme share this one palette.
  theme.palette = std::make_shared<const QfPalette>(palette);
  theme.fontFamily = family;
  theme.pageBackground = palette.background();
  theme.appBar = QfAppBarTheme{palette.background(), 4, palette.barTint()};
  theme.textTheme = fontFamilyTextTheme(family);
  theme.textSelection =
      QfTextSelectionTheme{palette.caret(), palette.accent().withAlpha(0.25), palette.accent()};
  return theme;
}

// The order of steps matters: the component themes copy text styles by value, so the sizes and
// colours must be final before tooltip, menuItem and dialog are filled. A later change to the text
// theme would not reach them.
QfThemeData buildAppTheme(QfBrightness brightness, const QfPalette& palette, QfFontFamily family) {
  QfThemeData theme = buildThemeData(brightness, palette, family);
  const QfColor text = palette.text();

  theme.compactDensity = true;
  theme.shrinkWrapTapTargets = true;
  theme.inkSplash = false;
  // Stores a default-constructed colour, which is not the same as leaving the optional unset.
  theme.splashColor = QfColor{};
  theme.hoverColor = text.withAlpha(0.06);
  theme.focusColor = palette.accent().withAlpha(0.12);
  theme.highlightColor = text.withAlpha(0.1);

  // The app's own sizes; styles without a weight keep the family's.
  QfTextTheme& t = theme.textTheme;
  // Each with-call works on the previous copy, so the family's other settings survive:
  // headlineSmall keeps its typeface while its size becomes 24, its weight 600 and its colour the
  // palette's text.
  t.headlineSmall = colored(t.headlineSmall.withSize(24).withWeight(600), palette);
  t.titleLarge = colored(t.titleLarge.withSize(20).withWeight(600), palette);
  t.titleMedium = colored(t.titleMedium.withSize(17).withWeight(600), palette);
  t.titleSmall = colored(t.titleSmall.withSize(15).withWeight(600), palette);
  t.bodyLarge = colored(t.bodyLarge.withSize(14), palette);
  t.bodyMedium = colored(t.bodyMedium.withSize(14), palette);
  t.bodySmall = colored(t.bodySmall.withSize(12), palette);
  t.labelLarge = colored(t.labelLarge.withSize(14).withWeight(500), palette);
  t.labelMedium = colored(t.labelMedium.withSize(12).withWeight(500), palette);
  t.labelSmall = colored(t.labelSmall.withSize(11).withWeight(600), palette);

  theme.icons = QfIconTheme{16, palette.icon()};
  theme.scrollbar = QfScrollbarTheme{true, 8, 4, palette.secondaryText().withAlpha(0.4), 2};

  const QfShadow kitShadow{text.withAlpha(0.16), QPointF(0, 4), 16};
  // These component themes are filled by position, in the order the struct declares its fields.
  // Neighbouring numbers such as border width 1 and radius 6 would swap without a compile error.
  theme.tooltip = QfTooltipTheme{QMarginsF(8, 4, 8, 4),
                                 palette.menuFill(),
                                 palette.controlBorder(),
                                 1,
                                 6,
                                 kitShadow,
                                 t.bodySmall,
                                 600};

  theme.popupMenu = QfMenuTheme{palette.background(),  text.withAlpha(0.3),
                                std::nullopt,          8,
                                QMarginsF(4, 4, 4, 4), 8,
                                text.withAlpha(0.14),  1};
  // Shares the struct with pop-up menus but stays flat: no shadow, elevation, radius or border,
  // and padding only at the left and right.
  theme.menuBar = QfMenuTheme{palette.background(),  std::nullopt,
                              std::nullopt,          0,
                              QMarginsF(4, 0, 4, 0), 0,
                              std::nullopt,          0};
  // The overlay strengths repeat the general ones above: 0.1 for pressed matches highlightColor
  // and 0.06 for hover matches hoverColor. Change them in pairs to keep menu items in step.
  theme.menuItem = QfMenuItemTheme{t.bodyMedium,
                                   text,
                                   palette.secondaryText(),
                                   palette.icon(),
                                   palette.secondaryText(),
                                   16,
                                   text.withAlpha(0.1),
                                   text.withAlpha(0.06),
                                   12,
                                   28,
                                   6,
                                   Qt::PointingHandCursor,
                                   Qt::ArrowCursor};
  theme.dialog = QfDialogTheme{
      palette.background(), 12, text.withAlpha(0.3), std::nullopt, 12, t.titleMedium, t.bodyMedium};
  theme.divider = QfDividerTheme{palette.divider(), 1, 1};
  return theme;
}

// Roles are first written for all colour groups, then a few are overwritten for the disabled
// group. A theme without a palette borrows the fallback of its brightness, while the window and
// highlight colours still come from the theme's own fields.
QPalette toQPalette(const QfThemeData& theme) {
  const QfPalette& p = theme.palette ? *theme.palette : QfPalette::fallback(theme.brightness);
  QPalette q;
  auto set = [&q](QPalette::ColorRole role, const QfColor& c) {
    q.setColor(QPalette::All, role, c.toQColor());
  };
  set(QPalette::Window, theme.pageBackground);
  set(QPalette::WindowText, p.text());
  set(QPalette::Base, p.background());
  set(QPalette::AlternateBase, p.panel());
  set(QPalette::Text, p.text());
  set(QPalette::PlaceholderText, p.placeholderText());
  set(QPalette::Button, p.secondaryButtonFill());
  set(QPalette::ButtonText, p.text());
  set(QPalette::BrightText, p.onAccent());
  set(QPalette::Highlight, theme.textSelection.selection);
  set(QPalette::HighlightedText, p.text());
  set(QPalette::ToolTipBase, p.menuFill());
  set(QPalette::ToolTipText, p.text());
  set(QPalette::Link, p.accent());
  set(QPalette::LinkVisited, p.accent());
  set(QPalette::Light, p.background());
  set(QPalette::Midlight, p.divider());
  set(QPalette::Mid, p.controlBorder());
  set(QPalette::Dark, p.secondaryText());
  set(QPalette::Shadow, p.text().withAlpha(0.16));
  // Must follow the calls above: they write QPalette::All, which includes Disabled, and would undo
  // these greyed colours.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    q.setColor(QPalette::Disabled, role, p.secondaryText().toQColor());
  }
  q.setColor(QPalette::Disabled, QPalette::Button, p.hoverFill().toQColor());
  return q;
}

// Body text is the base font of stock widgets; with buildAppTheme that means 14 pixels in the
// family's own weight.
QFont toQFont(const QfThemeData& theme) {
  return theme.textTheme.bodyMedium.toFont();
}

}  // namespace vellora::kit
