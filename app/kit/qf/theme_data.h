#pragma once

#include "app/kit/qf/font_family.h"
#include "app/kit/qf/palette.h"

#include <QFont>
#include <QMarginsF>
#include <QPalette>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

namespace vellora::kit {

struct QfShadow {
  QfColor color;
  QPointF offset;
  double blur = 0;
  friend bool operator==(const QfShadow&, const QfShadow&) = default;
};

struct QfAppBarTheme {
  QfColor background;
  double elevation = 4;
  QfColor surfaceTint;
  friend bool operator==(const QfAppBarTheme&, const QfAppBarTheme&) = default;
};

struct QfTextSelectionTheme {
  QfColor cursor;
  QfColor selection;
  QfColor handle;
  friend bool operator==(const QfTextSelectionTheme&, const QfTextSelectionTheme&) = default;
};

struct QfIconTheme {
  double size = 16;
  QfColor color;
  friend bool operator==(const QfIconTheme&, const QfIconTheme&) = default;
};

struct QfScrollbarTheme {
  bool thumbAlwaysVisible = true;
  double thickness = 8;
  double radius = 4;
  QfColor thumb;
  double crossAxisMargin = 2;  // space between the thumb and the edge, across the scroll axis
  friend bool operator==(const QfScrollbarTheme&, const QfScrollbarTheme&) = default;
};

struct QfTooltipTheme {
  QMarginsF padding;
  QfColor fill;
  QfColor border;
  double borderWidth = 1;
  double radius = 6;
  QfShadow shadow;
  QfTextStyle text;
  int waitMs = 600;  // how long the pointer rests before the tooltip shows
  friend bool operator==(const QfTooltipTheme&, const QfTooltipTheme&) = default;
};

// Pop-up menus and menu bars.
struct QfMenuTheme {
  QfColor fill;
  std::optional<QfColor> shadow;
  std::optional<QfColor> surfaceTint;
  double elevation = 0;
  QMarginsF padding;
  double radius = 0;
  std::optional<QfColor> borderColor;  // none: no border
  double borderWidth = 0;
  friend bool operator==(const QfMenuTheme&, const QfMenuTheme&) = default;
};

struct QfMenuItemTheme {
  QfTextStyle label;
  QfColor labelColor;
  QfColor disabledLabelColor;
  QfColor iconColor;
  QfColor disabledIconColor;
  double iconSize = 16;
  QfColor pressedOverlay;
  QfColor hoverOverlay;  // also while focused
  double horizontalPadding = 12;
  double minHeight = 28;
  double radius = 6;
  Qt::CursorShape cursor = Qt::PointingHandCursor;
  Qt::CursorShape disabledCursor = Qt::ArrowCursor;

  QfColor labelColorFor(bool enabled) const { return enabled ? labelColor : disabledLabelColor; }
  QfColor iconColorFor(bool enabled) const { return enabled ? iconColor : disabledIconColor; }
  Qt::CursorShape cursorFor(bool enabled) const { return enabled ? cursor : disabledCursor; }
  // The overlay over the item's fill: none unless pressed, hovered or focused.
  std::optional<QfColor> overlayFor(bool pressed, bool hovered, bool focused) const;

  friend bool operator==(const QfMenuItemTheme&, const QfMenuItemTheme&) = default;
};

struct QfDialogTheme {
  QfColor fill;
  double elevation = 12;
  QfColor shadow;
  std::optional<QfColor> surfaceTint;
  double radius = 12;
  QfTextStyle title;
  QfTextStyle content;
  friend bool operator==(const QfDialogTheme&, const QfDialogTheme&) = default;
};

struct QfDividerTheme {
  QfColor color;
  double thickness = 1;
  double space = 1;
  friend bool operator==(const QfDividerTheme&, const QfDividerTheme&) = default;
};

// The complete theme of one brightness: general data from buildThemeData, and the component
// themes that buildAppTheme adds (absent components keep the stock look). A plain value; the
// palette is shared and never changes once built.
struct QfThemeData {
  QfBrightness brightness = QfBrightness::light;
  // The theme's one palette; null for a theme built without one (QfPalette::of then falls back
  // to the palette of the theme's brightness).
  std::shared_ptr<const QfPalette> palette;
  QfFontFamily fontFamily = QfFontFamily::notoSans;
  QfColor pageBackground;
  QfAppBarTheme appBar;
  QfTextTheme textTheme;
  QfTextSelectionTheme textSelection;

  // Set by buildAppTheme.
  bool compactDensity = false;  // -2 horizontally and vertically
  bool shrinkWrapTapTargets = false;
  bool inkSplash = true;
  std::optional<QfColor> splashColor;
  std::optional<QfColor> hoverColor;
  std::optional<QfColor> focusColor;
  std::optional<QfColor> highlightColor;
  std::optional<QfIconTheme> icons;
  std::optional<QfScrollbarTheme> scrollbar;
  std::optional<QfTooltipTheme> tooltip;
  std::optional<QfMenuTheme> popupMenu;
  std::optional<QfMenuTheme> menuBar;
  std::optional<QfMenuItemTheme> menuItem;
  std::optional<QfDialogTheme> dialog;
  std::optional<QfDividerTheme> divider;

  // Palettes compare by value.
  friend bool operator==(const QfThemeData& a, const QfThemeData& b);
};

// The general theme of `brightness` built from `palette` and `family`.
QfThemeData buildThemeData(QfBrightness brightness, const QfPalette& palette,
                           QfFontFamily family = QfFontFamily::notoSans);

// The app's theme: buildThemeData plus its own sizes, text styles and component themes.
QfThemeData buildAppTheme(QfBrightness brightness, const QfPalette& palette,
                          QfFontFamily family = QfFontFamily::notoSans);

// What stock Qt widgets inside a themed subtree use.
QPalette toQPalette(const QfThemeData& theme);
QFont toQFont(const QfThemeData& theme);

}  // namespace vellora::kit
