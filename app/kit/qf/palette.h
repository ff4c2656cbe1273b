#pragma once

#include "app/kit/qf/color.h"

#include <QRectF>

#include <array>
#include <cstddef>
#include <optional>
#include <tuple>

class QPainter;
class QWidget;

namespace vellora::kit {

enum class QfBrightness { light, dark };

// The sixty-one colour roles, in the fixed order in which palettes are built, compared and
// interpolated. Roles named "...Reserved" are read by no screen; they are still built and
// carried so that palettes stay comparable role by role.
enum class QfPaletteRole : int {
  background,
  barTint,
  text,
  secondaryText,
  caret,
  surfaceReserved6,
  placeholderText,
  panel,
  icon,
  iconButtonForeground,
  iconButtonHover,
  iconButtonFill,
  shade,
  accentAlternate,
  onAccentAlternate,
  secondaryButtonFill,
  hoverFill,
  scrim,
  accent,
  onAccent,
  backgroundReserved21,
  divider,
  surfaceReserved23,
  surfaceReserved24,
  warmGreyWash,
  strongReserved26,
  backgroundVeil27,
  backgroundReserved28,
  backgroundReserved29,
  surfaceReserved30,
  borderVeil,
  textReserved32,
  strongReserved33,
  backgroundReserved34,
  strongReserved35,
  paintedTrackValue,
  noticeCardFill,
  noticeCardBorder,
  surfaceReserved39,
  surfaceReserved40,
  borderReserved41,
  controlForegroundReserved42,
  backgroundVeil43,
  backgroundReserved44,
  controlBorder,
  strongReserved46,
  menuFill,
  panelReserved48,
  switchTrackOn,
  switchTrackOff,
  switchThumb,
  strongBorder,
  swatchBorder,
  textReserved54,
  calendarSelectedDayFill,
  calendarSelectedDayText,
  calendarDayText,
  calendarTodayFill,
  calendarDayMarker,
  paintedTrack,
  paintedHighlight,
};

inline constexpr int kQfPaletteRoleCount = 61;

// The role's identifier, e.g. "secondaryText" (for the gallery and for test failures).
const char* qfPaletteRoleName(QfPaletteRole role);

// Optional named overrides of both factories; an absent value falls back to the derivation.
// controlForeground feeds roles 10, 42 and 49 in the light factory and role 10 alone in the
// dark one.
struct QfPaletteOverrides {
  std::optional<QfColor> secondaryText;
  std::optional<QfColor> placeholderText;
  std::optional<QfColor> border;
  std::optional<QfColor> controlForeground;
  std::optional<QfColor> accentAlternate;
  std::optional<QfColor> onAccentAlternate;
  std::optional<QfColor> switchTrackOff;
  std::optional<QfColor> strongBorder;
  std::optional<QfColor> swatchBorder;
  std::optional<QfColor> calendarSelectedDayFill;
  std::optional<QfColor> calendarSelectedDayText;
  std::optional<QfColor> calendarDayText;
  std::optional<QfColor> calendarTodayFill;
  std::optional<QfColor> calendarDayMarker;
};

// Corner radii of a box, clockwise from the top left.
struct QfCornerRadii {
  double topLeft = 6;
  double topRight = 6;
  double bottomRight = 6;
  double bottomLeft = 6;
  static QfCornerRadii all(double radius) { return {radius, radius, radius, radius}; }
  auto fields() const { return std::tie(topLeft, topRight, bottomRight, bottomLeft); }
  VELLORA_VALUE(QfCornerRadii)
};

// A box drawn around a rectangle: an optional fill and a border inside the rectangle.
struct QfBoxDecoration {
  std::optional<QfColor> fill;
  QfColor borderColor;
  double borderWidth = 0;
  QfCornerRadii radii;

  void paint(QPainter& painter, const QRectF& rect) const;
  friend bool operator==(const QfBoxDecoration&, const QfBoxDecoration&) = default;
};

// The colour vocabulary of the whole interface: an immutable value of sixty-one roles. Built
// only by the two factories; every control asks for the palette of its place with of().
class QfPalette {
 public:
  static QfPalette light(QfColor accent, QfColor background, QfColor icon, QfColor strong,
                         QfColor panel, QfColor surface, QfColor text,
                         const QfPaletteOverrides& overrides = {});
  static QfPalette dark(QfColor accent, QfColor background, QfColor icon, QfColor onAccent,
                        QfColor strong, QfColor panel, QfColor surface, QfColor text,
                        const QfPaletteOverrides& overrides = {});

  // The two standard palettes, built on first use and shared for the life of the process.
  static const QfPalette& standardLight();
  static const QfPalette& standardDark();

  // The palette carried by the nearest theme above `widget` (see QfThemeScope); when that
  // theme carries none, or there is no theme at all, the fallback palette of the theme's
  // brightness (light without a theme). UI thread only.
  static const QfPalette& of(const QWidget* widget);
  static QfColor textColorOf(const QWidget* widget) { return of(widget).text(); }
  static QfColor iconColorOf(const QWidget* widget) { return of(widget).icon(); }

  // The palettes used where a theme carries no palette. They start as the standard palettes;
  // the app root replaces them with the palettes of the user's variants each time it builds
  // the app. UI thread only.
  static const QfPalette& fallback(QfBrightness brightness);
  static void setFallbacks(const QfPalette& light, const QfPalette& dark);

  const QfColor& operator[](QfPaletteRole role) const { return roles_[index(role)]; }
  const std::array<QfColor, kQfPaletteRoleCount>& roles() const { return roles_; }

  // Every role of this palette mixed t toward the same role of `other`, in role order.
  QfPalette lerp(const QfPalette& other, double t) const;
  // Without another palette there is nothing to move toward: this palette, unchanged.
  QfPalette lerp(const QfPalette* other, double t) const { return other ? lerp(*other, t) : *this; }

  // The fill of selected rows: the accent at alpha 0.12.
  QfColor selectionFill() const { return accent().withAlpha(0.12); }
  // Behind modal dialogs: background mixed halfway toward text, at alpha 0.3.
  QfColor modalBarrierColor() const { return background().mixedToward(text(), 0.5).withAlpha(0.3); }

  // Roles that screens read, by name.
  const QfColor& background() const { return (*this)[QfPaletteRole::background]; }
  const QfColor& barTint() const { return (*this)[QfPaletteRole::barTint]; }
  const QfColor& text() const { return (*this)[QfPaletteRole::text]; }
  const QfColor& secondaryText() const { return (*this)[QfPaletteRole::secondaryText]; }
  const QfColor& caret() const { return (*this)[QfPaletteRole::caret]; }
  const QfColor& placeholderText() const { return (*this)[QfPaletteRole::placeholderText]; }
  const QfColor& panel() const { return (*this)[QfPaletteRole::panel]; }
  const QfColor& icon() const { return (*this)[QfPaletteRole::icon]; }
  const QfColor& iconButtonForeground() const {
    return (*this)[QfPaletteRole::iconButtonForeground];
  }
  const QfColor& iconButtonHover() const { return (*this)[QfPaletteRole::iconButtonHover]; }
  const QfColor& iconButtonFill() const { return (*this)[QfPaletteRole::iconButtonFill]; }
  const QfColor& secondaryButtonFill() const { return (*this)[QfPaletteRole::secondaryButtonFill]; }
  const QfColor& hoverFill() const { return (*this)[QfPaletteRole::hoverFill]; }
  const QfColor& accent() const { return (*this)[QfPaletteRole::accent]; }
  const QfColor& onAccent() const { return (*this)[QfPaletteRole::onAccent]; }
  const QfColor& divider() const { return (*this)[QfPaletteRole::divider]; }
  const QfColor& paintedTrackValue() const { return (*this)[QfPaletteRole::paintedTrackValue]; }
  const QfColor& noticeCardFill() const { return (*this)[QfPaletteRole::noticeCardFill]; }
  const QfColor& noticeCardBorder() const { return (*this)[QfPaletteRole::noticeCardBorder]; }
  const QfColor& controlBorder() const { return (*this)[QfPaletteRole::controlBorder]; }
  const QfColor& menuFill() const { return (*this)[QfPaletteRole::menuFill]; }
  const QfColor& switchTrackOn() const { return (*this)[QfPaletteRole::switchTrackOn]; }
  const QfColor& switchTrackOff() const { return (*this)[QfPaletteRole::switchTrackOff]; }
  const QfColor& switchThumb() const { return (*this)[QfPaletteRole::switchThumb]; }
  const QfColor& swatchBorder() const { return (*this)[QfPaletteRole::swatchBorder]; }
  const QfColor& calendarSelectedDayFill() const {
    return (*this)[QfPaletteRole::calendarSelectedDayFill];
  }
  const QfColor& calendarSelectedDayText() const {
    return (*this)[QfPaletteRole::calendarSelectedDayText];
  }
  const QfColor& calendarDayText() const { return (*this)[QfPaletteRole::calendarDayText]; }
  const QfColor& calendarTodayFill() const { return (*this)[QfPaletteRole::calendarTodayFill]; }
  const QfColor& calendarDayMarker() const { return (*this)[QfPaletteRole::calendarDayMarker]; }
  const QfColor& paintedTrack() const { return (*this)[QfPaletteRole::paintedTrack]; }
  const QfColor& paintedHighlight() const { return (*this)[QfPaletteRole::paintedHighlight]; }

  // Palettes compare and hash role by role.
  auto fields() const { return std::tie(roles_); }
  VELLORA_VALUE(QfPalette)

 private:
  QfPalette() = default;
  static constexpr std::size_t index(QfPaletteRole role) { return static_cast<std::size_t>(role); }
  QfColor& at(QfPaletteRole role) { return roles_[index(role)]; }

  std::array<QfColor, kQfPaletteRoleCount> roles_{};
};

// A 2-pixel ring in the accent of the widget's palette, without fill, drawn around a control
// while it has keyboard focus.
QfBoxDecoration focusRingDecoration(const QWidget* widget, QfCornerRadii radii = {});

}  // namespace vellora::kit
