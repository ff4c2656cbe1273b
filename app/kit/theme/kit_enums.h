#pragma once

#include "app/core/enum_text.h"

#include <QString>

// The small enumerations that name the choices of the two control kits. Each has the text
// form "Type.member" and is read back by the text after the last "." (app/core/enum_text.h);
// settings store the member's name. Where the order of members matters (settings pickers,
// stored positions) it is the declaration order below. The icon set has its own header.

namespace vellora::kit {

// Component kit (Qf).

VELLORA_ENUM(QfButtonSizeType, xxs)
VELLORA_ENUM(QfExtraTopSpacingTitlePosition, bottomLeft)
VELLORA_ENUM(QfFontFamily, notoSans, ibmPlexSans, manrope)
VELLORA_ENUM(QfHandedness, rightHanded)
VELLORA_ENUM(QfIconRendering, raster, vector)
VELLORA_ENUM(QfMonthCalendarView, month)
VELLORA_ENUM(QfPaddingSize, l, xs)
VELLORA_ENUM(QfSwitchSize, xs)
VELLORA_ENUM(QfThemeMode, light, dark, system, scheduled)
VELLORA_ENUM(QfThemeVariant, standard,
             // light variants
             ocean, sage, lavender, peach, rose, mint, sand, sky, terracotta, mist,
             // dark variants
             midnight, abyss, forest, wine, amethyst, amber, petrol, chocolate, slate, moss)
VELLORA_ENUM(QfWeekFirstDay, sunday, monday)

// Desktop-shell kit (Mg).

VELLORA_ENUM(MgButtonKind, primary, secondary, text)
VELLORA_ENUM(MgDialogSize, small, medium, large)
VELLORA_ENUM(MgGridMove, left, right, up, down, home, end, pageUp, pageDown)
VELLORA_ENUM(MgPopoverPlacement, below)
// Each stands for the platform's own menu-bar item of the same meaning: application about,
// quit, services submenu, hide, hide other applications, show all applications, minimise
// window, zoom window, arrange windows in front, toggle full screen.
VELLORA_ENUM(MgProvidedMenuItemType, about, quit, services, hide, hideOthers, showAll, minimize,
             zoom, bringAllToFront, toggleFullScreen)
VELLORA_ENUM(MgTitleBarStyle, hidden)
VELLORA_ENUM(MgToastKind, info, success, error)

// The side of a square icon button of this size, in logical pixels.
constexpr int buttonSideLength(QfButtonSizeType size) {
  switch (size) {
    case QfButtonSizeType::xxs:
      return 24;
  }
  return 24;
}

// The padding this size stands for, in logical pixels.
constexpr int paddingLength(QfPaddingSize size) {
  switch (size) {
    case QfPaddingSize::l:
      return 16;
    case QfPaddingSize::xs:
      return 4;
  }
  return 0;
}

// The name the font picker shows.
inline QString fontFamilyDisplayName(QfFontFamily family) {
  switch (family) {
    case QfFontFamily::notoSans:
      return QStringLiteral("Noto Sans");
    case QfFontFamily::ibmPlexSans:
      return QStringLiteral("IBM Plex Sans");
    case QfFontFamily::manrope:
      return QStringLiteral("Manrope");
  }
  return QString();
}

}  // namespace vellora::kit
